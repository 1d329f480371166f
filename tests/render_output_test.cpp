// The picture files: PNG and PPM bytes, and writes that replace a file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/atomic_file.h"
#include "render/image_writers.h"
#include "support/png_decoding.h"
#include "support/render_files.h"

namespace {

namespace fs = std::filesystem;

// Noise does not compress, so a picture of it spans several IDAT chunks.
Bitmap NoisePicture(int32_t width, int32_t height) {
    Bitmap picture(width, height);
    std::mt19937 random(7);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            picture.SetPixel(column, row, random() & 0xFFFFFF);
        }
    }
    return picture;
}

TEST(ImageFiles, PngRoundTrip) {
    for (const auto& [width, height] : {std::pair{1, 1}, {37, 5}, {300, 300}}) {
        const Bitmap picture = NoisePicture(width, height);
        VectorSink png;
        EncodePng(picture, png);
        const DecodedPng decoded = DecodePng(png.Bytes);
        EXPECT_EQ(decoded.Width, uint32_t(width));
        EXPECT_EQ(decoded.Height, uint32_t(height));
        EXPECT_EQ(decoded.Rgb, picture.Bytes());
        if (width == 300) {
            EXPECT_GT(decoded.IdatChunks, 1);
        }
    }
}

TEST(ImageFiles, PpmIsAHeaderAndTheRawRows) {
    Bitmap picture(2, 1);
    picture.SetPixel(0, 0, 0x030201);  // red 1, green 2, blue 3
    VectorSink ppm;
    EncodePpm(picture, ppm);
    const std::string header = "P6\n2 1\n255\n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    expected.insert(expected.end(), {1, 2, 3, kStartGrey, kStartGrey, kStartGrey});
    EXPECT_EQ(ppm.Bytes, expected);
}

TEST(ImageFiles, FormatFollowsTheName) {
    EXPECT_EQ(ImageFormatOf("a.png"), ImageFormat::Png);
    EXPECT_EQ(ImageFormatOf("dir.ppm/a.Ppm"), ImageFormat::Ppm);
    EXPECT_EQ(ImageFormatOf("a.png.txt"), std::nullopt);
    EXPECT_EQ(ImageFormatOf("png"), std::nullopt);
}

TEST(AtomicWrite, MissingDirectoryIsAnErrorNamingTheFile) {
    TempDir dir;
    const std::string path = dir / "no-such-dir/out.png";
    try {
        WriteImageFile(path, Bitmap(4, 4), ImageFormat::Png);
        FAIL() << "expected an error";
    } catch (const ImageWriteError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos);
    }
}

TEST(AtomicWrite, SuccessReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "out.ppm";
    WriteWholeFile(path, "old");
    WriteImageFile(path, Bitmap(3, 2), ImageFormat::Ppm);
    EXPECT_EQ(ReadWholeFile(path).size(), std::string("P6\n3 2\n255\n").size() + 18);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, UncommittedOrFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir / "out.png";
    WriteWholeFile(path, "old picture");
    {
        AtomicFile file(path);
        const uint8_t bytes[] = {1, 2, 3};
        file.Write(bytes, sizeof bytes);
    }  // no Commit: as if the encoder had thrown
    EXPECT_EQ(ReadWholeFile(path), "old picture");

    // A disk that fills up half way, in a child so the limit stays there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteImageFile(path, Bitmap(100, 100), ImageFormat::Ppm);
        } catch (const ImageWriteError& error) {
            _exit(std::strstr(error.what(), "File too large") ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(path), "old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

}  // namespace
