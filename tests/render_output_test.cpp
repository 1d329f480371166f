// The picture files: PNG and PPM bytes, and writes that replace a file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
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
    // The fixed seed gives the same noise on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            // The generator yields 32 bits; the mask keeps the 24 that hold the three colour
            // bytes.
            picture.SetPixel(column, row, random() & 0xFFFFFF);
        }
    }
    return picture;
}

TEST(ImageFiles, PngRoundTrip) {
    // 1x1 is the smallest picture, 37x5 would reveal swapped sides, and 300x300 gives 270,000
    // bytes of pixels, enough to need more than one IDAT chunk.
    for (const auto& [width, height] : {std::pair{1, 1}, {37, 5}, {300, 300}}) {
        const Bitmap picture = NoisePicture(width, height);
        VectorSink png;
        EncodePng(picture, png);
        const DecodedPng decoded = DecodePng(png.Bytes);
        EXPECT_EQ(decoded.Width, uint32_t(width));
        EXPECT_EQ(decoded.Height, uint32_t(height));
        // The rows have to be packed without padding for this to hold: 37 pixels take 111 bytes,
        // which is no multiple of four.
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
    // Red sits in the lowest byte of a pixel value, so 0x030201 is written as 1, 2, 3. The second
    // pixel was never set and shows the grey a new Bitmap starts with.
    expected.insert(expected.end(), {1, 2, 3, kStartGrey, kStartGrey, kStartGrey});
    EXPECT_EQ(ppm.Bytes, expected);
}

TEST(ImageFiles, FormatFollowsTheName) {
    EXPECT_EQ(ImageFormatOf("a.png"), ImageFormat::Png);
    EXPECT_EQ(ImageFormatOf("dir.ppm/a.Ppm"), ImageFormat::Ppm);
    // Only the last ending counts, and a name that merely spells "png" without a dot has none.
    // Both give nullopt instead of a default format.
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
        // The message must carry both the full path and the system's reason, so each is looked for
        // separately.
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos);
    }
}

TEST(AtomicWrite, SuccessReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "out.ppm";
    WriteWholeFile(path, "old");
    WriteImageFile(path, Bitmap(3, 2), ImageFormat::Ppm);
    // 3 x 2 pixels of three bytes make the 18 after the header.
    EXPECT_EQ(ReadWholeFile(path).size(), std::string("P6\n3 2\n255\n").size() + 18);
    // A single entry means the temporary file is gone from the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, UncommittedOrFailedWriteLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir / "out.png";
    WriteWholeFile(path, "old picture");
    {
        // The inner block makes the destructor run without a Commit, which has to drop the three
        // bytes and leave the path untouched.
        AtomicFile file(path);
        const uint8_t bytes[] = {1, 2, 3};
        file.Write(bytes, sizeof bytes);
    }  // no Commit: as if the encoder had thrown
    EXPECT_EQ(ReadWholeFile(path), "old picture");

    // A disk that fills up half way, in a child so the limit stays there.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which kills the process by default. Once
        // it is ignored, the write fails with "File too large" and can surface as an
        // ImageWriteError.
        std::signal(SIGXFSZ, SIG_IGN);
        // The picture needs 30,000 bytes of pixels, so a limit of 1000 bytes is reached in the
        // middle of writing.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteImageFile(path, Bitmap(100, 100), ImageFormat::Ppm);
        } catch (const ImageWriteError& error) {
            // _exit leaves at once, without unwinding. Otherwise the child would destroy its copy
            // of the TempDir while the parent still needs the directory, and would go on running
            // tests. Status 0 is the expected error, 2 another message and 1 no error.
            _exit(std::strstr(error.what(), "File too large") ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status means something only after a normal exit, so that is tested first; a child
    // killed by a signal fails too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(path), "old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}

// Every name under a directory, relative to it; links are not followed.
std::set<std::string> NamesUnder(const fs::path& top, const fs::path& below = "") {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(top / below)) {
        // The name grows from the top directory downwards, so a nested file is listed as
        // "pictures/real.ppm" and can be compared with a case's Target.
        const fs::path name = below / entry.path().filename();
        names.insert(name.string());
        // symlink_status looks at the link itself, so a link to a directory is listed but not
        // entered.
        if (fs::is_directory(fs::symlink_status(entry.path()))) names.merge(NamesUnder(top, name));
    }
    return names;
}

std::set<std::string> NamesUnder(const TempDir& dir) {
    return NamesUnder(dir.Path);
}

std::string PpmOf(const Bitmap& picture) {
    VectorSink ppm;
    EncodePpm(picture, ppm);
    return {ppm.Bytes.begin(), ppm.Bytes.end()};
}

// One arrangement of links. The test always writes to "out.ppm", so each case needs a link of that
// name, and Target is where the bytes must arrive. With TargetExists false the last link dangles
// and the write has to create the file.
struct LinkCase {
    std::vector<std::pair<std::string, std::string>> Links;  // name, what it points to
    std::string Target;                                      // the file written, under dir
    bool TargetExists;
};

TEST(AtomicWrite, LinksAreWrittenThroughAndStayLinks) {
    const std::vector<LinkCase> cases = {
        {{{"out.ppm", "pictures/real.ppm"}}, "pictures/real.ppm", true},
        {{{"out.ppm", "chain.ppm"}, {"chain.ppm", "pictures/real.ppm"}}, "pictures/real.ppm", true},
        // A relative link is read from the directory that holds it.
        {{{"out.ppm", "pictures/up.ppm"}, {"pictures/up.ppm", "../real.ppm"}}, "real.ppm", true},
        {{{"out.ppm", "ABSOLUTE/pictures/real.ppm"}}, "pictures/real.ppm", true},
        {{{"out.ppm", "pictures/new.ppm"}}, "pictures/new.ppm", false},  // dangling
    };
    const Bitmap picture(3, 2);
    for (const LinkCase& link : cases) {
        TempDir dir;
        fs::create_directory(dir / "pictures");
        if (link.TargetExists) WriteWholeFile(dir / link.Target, "old");
        std::vector<std::pair<std::string, std::string>> made;
        // The pair is copied because its target may be rewritten: ABSOLUTE/ stands for the
        // temporary directory, whose path is known only here. The text really stored in the link
        // goes into made for the later comparison.
        for (auto [name, to] : link.Links) {
            if (to.starts_with("ABSOLUTE/")) to = dir / to.substr(std::strlen("ABSOLUTE/"));
            fs::create_symlink(to, dir / name);
            made.emplace_back(name, to);
        }
        // Taken after the links are made and before the write. Inserting Target changes nothing if
        // the file exists and allows for the one new name if the link dangles.
        std::set<std::string> expectedNames = NamesUnder(dir);
        expectedNames.insert(link.Target);  // and nothing else may appear
        WriteImageFile(dir / "out.ppm", picture, ImageFormat::Ppm);
        EXPECT_EQ(ReadWholeFile(dir / link.Target), PpmOf(picture)) << link.Target;
        for (const auto& [name, to] : made) {
            // ASSERT, because read_symlink throws on something that is not a link.
            ASSERT_TRUE(fs::is_symlink(dir / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir / name).string(), to);
        }
        EXPECT_EQ(NamesUnder(dir), expectedNames) << link.Target;
    }
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type, so 0100640 becomes
// 0640. If stat fails, the zeroed struct makes the result 0.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

TEST(AtomicWrite, AnExistingFileKeepsItsModeAndOwnerANewOneFollowsTheUmask) {
    TempDir dir;
    const std::string path = dir / "out.png";
    // A fixed mask makes the test independent of the caller's. Under 022 a new file could not get
    // 0666, so finding that mode again shows it was taken over from the old file.
    const mode_t oldMask = umask(022);
    for (const mode_t mode : {0600, 0640, 0604, 0666, 0755}) {
        WriteWholeFile(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        WriteImageFile(path, Bitmap(2, 2), ImageFormat::Png);
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    }
    // With the old file gone there is no mode to keep, so the mask decides: 0666 without the bits
    // of 027 is 0640.
    fs::remove(path);
    umask(027);
    WriteImageFile(path, Bitmap(2, 2), ImageFormat::Png);
    EXPECT_EQ(ModeOf(path), 0640u);
    // The mask applies to the whole process, so it is put back before the early return below.
    umask(oldMask);
    if (geteuid() != 0) return;  // only root can hand a file to another user
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    WriteImageFile(path, Bitmap(2, 2), ImageFormat::Png);
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
}

// What cannot be replaced whole is refused before anything is written.
TEST(AtomicWrite, RefusesWhatIsNoRegularFile) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    // A plain open of a pipe for writing waits for a reader, so a write that got that far would
    // hang the test.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Each link names the other, so following either one never reaches a file.
    fs::create_symlink("loop-b", dir / "loop-a");
    fs::create_symlink("loop-a", dir / "loop-b");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"folder", "cannot write '" + dir / "folder" + "': Is a directory"},
        {"folder/", "Is a directory"},
        {"pipe", "cannot write '" + dir / "pipe" + "': not a regular file"},
        {"loop-a", "cannot follow the link: Too many levels of symbolic links"},
    };
    const std::set<std::string> before = NamesUnder(dir);
    for (const auto& [name, message] : cases) {
        try {
            // The constructor alone must throw; no Write or Commit is needed to find the problem.
            AtomicFile file(dir / name);
            ADD_FAILURE() << name << " was taken";
        } catch (const ImageWriteError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(NamesUnder(dir), before);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

// The temporary name must fit wherever the final name does.
TEST(AtomicWrite, AnyNameTheFileSystemTakesWorks) {
    TempDir dir;
    // 255 bytes is the usual limit for a name. Adding as few as six characters to a 250-character
    // name would exceed it, so a temporary name cannot simply be the final one with a longer
    // ending.
    for (const size_t length : {1, 5, 244, 250, 255}) {
        const std::string name(length, 'n');
        WriteWholeFile(dir / name, "old");
        WriteImageFile(dir / name, Bitmap(2, 2), ImageFormat::Png);
        EXPECT_EQ(DecodePng(ReadFileBytes(dir / name)).Width, 2u) << length;
        fs::remove(dir / name);
    }
    try {
        // One character over the limit must fail with the system's own reason.
        WriteImageFile(dir / std::string(256, 'n'), Bitmap(2, 2), ImageFormat::Png);
        ADD_FAILURE() << "a name too long for the file system was taken";
    } catch (const ImageWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("File name too long"), std::string::npos);
    }
    // The loop removes each picture it wrote, so anything left would be a temporary file.
    EXPECT_TRUE(NamesUnder(dir).empty());
}

}  // namespace
