/*
 * Checks the renderer from its command-line parser and image encoders up to the built program run
 * through a shell. Pictures are judged mainly by comparison: one made with a single thread, or
 * from a scene held in memory, is the reference, and other thread counts, scene files or the
 * program's own output must give the same bytes. PNG output is read back by a small decoder kept
 * here, so the encoder is not judged by its own code. Tests that write files do so in a temporary
 * directory of their own. Where a result depends on the scene readers, a probe of an example file
 * decides whether it is checked.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/atomic_file.h"
#include "render/headless.h"
#include "render/image_writers.h"
#include "render/options.h"
#include "render/parallel_render.h"
#include "scene/readers.h"
#include "support/scene_builders.h"
#include "tracer/float_faults.h"

namespace {

namespace fs = std::filesystem;

// One level below kGreyPixel, so a traced pixel that hits nothing can be told from a pixel that
// was never traced.
constexpr uint32_t kBackgroundPixel = 0x4C4C4C;  // 0.3 -> 76
constexpr uint32_t kGreyPixel = 0x4D4D4D;        // the start-up (77, 77, 77)
constexpr uint32_t kWhitePixel = 0xFFFFFF;

// A fresh directory, removed with everything in it.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX in the buffer itself, hence the modifiable string. Path is set
    // only once the directory exists; when the constructor throws, the destructor does not run and
    // nothing is removed.
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "render-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TempDir() { fs::remove_all(Path); }
    // Only joins the names. Nothing is created, so a name inside a missing subdirectory can be
    // formed as well.
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    fs::path Path;
};

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// the same to the caller. Binary mode keeps the bytes as they are.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWholeFile(const std::string& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller goes on to read it or start the renderer.
    std::ofstream(path, std::ios::binary) << text;
}

// The readers land separately; until they do every scene file reads as empty.
bool ReadersReadFiles() {
    // Starts at 0 so that a reader which leaves the count alone is taken as not reading.
    int32_t count = 0;
    ReadObjects(std::string(RAYTRACING_SOURCE_DIR) + "/examples/objekt.gra", count);
    return count > 0;
}

// Sixty spheres in view and three lights, the same for every run.
SceneTables SixtySpheres() {
    std::mt19937 random(20261222);
    // Scales the raw generator output by hand, because std::uniform_real_distribution may give
    // different numbers in different standard libraries. For the radius, an output of 0 gives 15
    // and the largest output gives 70.
    auto uniform = [&](double low, double high) {
        return low + (high - low) * double(random()) / double(std::mt19937::max());
    };
    SceneTables scene;
    for (int i = 0; i < 60; ++i) {
        AddSphere(scene, {uniform(-320, 320), uniform(-270, 270), uniform(-400, -40)},
                  uniform(15, 70), {uniform(0.1, 1), uniform(0.1, 1), uniform(0.1, 1)});
    }
    AddLight(scene, {-400, -400, 500}, {0.8, 0.8, 0.8});
    AddLight(scene, {500, -200, 300}, {0.5, 0.4, 0.3});
    AddLight(scene, {0, 450, 100}, {0.3, 0.3, 0.6});
    return scene;
}

// Writes a scene in the two file formats, every double exactly.
RenderPassSettings WriteSceneFiles(const SceneTables& scene, const TempDir& dir) {
    auto triple = [](const char* key, const VECTOR_3D& v) {
        // 17 significant digits bring a double back unchanged. One number takes at most 24
        // characters, so the longest line, with the key \"stred\", has 85 and fits.
        char line[160];
        std::snprintf(line, sizeof line, "%s = (%.17g %.17g %.17g)\n", key, v.x, v.y, v.z);
        return std::string(line);
    };
    std::string objects = std::to_string(scene.ObjectCount()) + "\n";
    for (const auto& object : scene.Objects) {
        // The object format is written for spheres only; an object of another type makes this cast
        // throw std::bad_cast instead of being written wrongly.
        const auto& sphere = dynamic_cast<const SPHERE&>(*object);
        char radius[64];
        std::snprintf(radius, sizeof radius, "r = %.17g\n", sphere.GetRadius());
        objects += "objekt = gula\n" + triple("stred", sphere.GetCenter()) +
                   triple("farba", sphere.GetColor()) + radius + "$\n";
    }
    std::string lights = std::to_string(scene.LightCount()) + "\n";
    for (const LIGHT& light : scene.Lights) {
        lights += triple("bod", light.Position) + triple("farba", light.Color) + "$\n";
    }
    RenderPassSettings settings;
    settings.ObjectFile = dir / "objekt.gra";
    settings.LightFile = dir / "svetlo.sve";
    WriteWholeFile(settings.ObjectFile, objects);
    WriteWholeFile(settings.LightFile, lights);
    return settings;
}

// One thread, an even and an odd split, the machine's own count, and 64, which is more threads
// than the 30 rows of the smallest picture these counts are used on.
std::vector<int32_t> ThreadCounts() { return {1, 2, 7, DefaultThreadCount(), 64}; }


// A command line and what parsing it must give. The cases fill it by position, so the order of the
// fields matters.
struct GoodLine {
    std::vector<std::string> Arguments;
    std::string Objects, Lights;
    int32_t Exponent, Width, Height, Threads;
    bool Strict;
    ImageFormat Format;
};

TEST(RenderOptions, GoodCommandLines) {
    const int32_t cores = DefaultThreadCount();
    // The first case pins the defaults, the second the lowest exponent and size, the third the
    // highest ones together with an ending in capitals and options placed after the output name.
    const std::vector<GoodLine> cases = {
        {{"out.png"}, "objekt.gra", "svetlo.sve", 50, 665, 561, cores, false, ImageFormat::Png},
        {{"--objects", "a.gra", "--lights", "b.sve", "--exponent", "5", "--size", "1x1",
          "--threads", "3", "--strict", "x.ppm"},
         "a.gra", "b.sve", 5, 1, 1, 3, true, ImageFormat::Ppm},
        {{"OUT.PNG", "--exponent", "100", "--size", "16384x16384"},
         "objekt.gra", "svetlo.sve", 100, 16384, 16384, cores, false, ImageFormat::Png},
        {{"--exponent", "7", "--exponent", "8", "dir/pic.ppm"},  // the last one counts
         "objekt.gra", "svetlo.sve", 8, 665, 561, cores, false, ImageFormat::Ppm},
    };
    for (const GoodLine& good : cases) {
        const CommandLine line = ParseCommandLine(good.Arguments);
        // Stops the test at the first line that does not parse, since its options mean nothing
        // then. The last argument is only a label for the message.
        ASSERT_EQ(line.Error, "") << good.Arguments.back();
        const RenderOptions& o = line.Options;
        EXPECT_EQ(o.ObjectFile, good.Objects);
        EXPECT_EQ(o.LightFile, good.Lights);
        EXPECT_EQ(o.SpecularExponent, good.Exponent);
        EXPECT_EQ(o.Width, good.Width);
        EXPECT_EQ(o.Height, good.Height);
        EXPECT_EQ(o.Threads, good.Threads);
        EXPECT_EQ(o.Strict, good.Strict);
        EXPECT_EQ(o.Format, good.Format);
        EXPECT_FALSE(line.HelpWanted);
    }
    EXPECT_GE(cores, 1);
}

TEST(RenderOptions, BadCommandLinesSayWhatIsWrong) {
    // Each case pairs a command line with a part of the message it must produce. Several sit just
    // past a limit: 4 and 101 for the exponent, 16385 for a side. 4294967297 is 2^32 + 1 and would
    // pass as 1 if cut to 32 bits. \" 50\" and \"+50\" are forms strtol accepts, so the parser has
    // to be stricter than that.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "no OUTPUT"},
        {{"out.jpg"}, "must end in .png or .ppm"},
        {{".png"}, "must end in .png or .ppm"},
        {{"a.png", "b.png"}, "more than one OUTPUT"},
        {{"--frobnicate", "a.png"}, "unknown option '--frobnicate'"},
        {{"a.png", "--objects"}, "--objects needs a value"},
        {{"--exponent", "4", "a.png"}, "--exponent needs a whole number from 5 to 100"},
        {{"--exponent", "101", "a.png"}, "not '101'"},
        {{"--exponent", "12abc", "a.png"}, "not '12abc'"},
        {{"--exponent", " 50", "a.png"}, "--exponent"},
        {{"--exponent", "+50", "a.png"}, "--exponent"},
        {{"--exponent", "99999999999999999999", "a.png"}, "--exponent"},
        {{"--size", "665", "a.png"}, "--size needs WxH"},
        {{"--size", "0x10", "a.png"}, "--size"},
        {{"--size", "16385x1", "a.png"}, "--size"},
        {{"--size", "10x10x10", "a.png"}, "--size"},
        {{"--size", "x10", "a.png"}, "--size"},
        {{"--size", "10X10", "a.png"}, "--size"},
        {{"--size", "-5x10", "a.png"}, "--size"},
        {{"--threads", "0", "a.png"}, "--threads needs a whole number from 1 to"},
        {{"--threads", "4294967297", "a.png"}, "--threads"},
    };
    for (const auto& [arguments, message] : cases) {
        const CommandLine line = ParseCommandLine(arguments);
        EXPECT_NE(line.Error.find(message), std::string::npos)
            << "got '" << line.Error << "', wanted '" << message << "'";
    }
}

TEST(RenderOptions, HelpWinsOverEverythingElse) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).HelpWanted);
    // The bad value stands before --help, so an early error must not end the search for it.
    EXPECT_TRUE(ParseCommandLine({"--size", "bad", "--help"}).HelpWanted);
    EXPECT_TRUE(ParseCommandLine({"out.jpg", "--help"}).HelpWanted);
    EXPECT_NE(UsageText().find("--threads N"), std::string::npos);
}


// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit. at() throws when a chunk is cut short, rather than reading past the
// end. The bytes 00 00 01 2C give 300.
uint32_t BigEndianAt(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes.at(at)) << 24 | uint32_t(bytes.at(at + 1)) << 16 |
           uint32_t(bytes.at(at + 2)) << 8 | uint32_t(bytes.at(at + 3));
}

// Rgb holds the rows from top to bottom without their filter bytes, so it can be compared directly
// with Bitmap::Bytes().
struct DecodedPng {
    uint32_t Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    int IdatChunks = 0;
};

// Enough of a PNG reader to check ours: every chunk's CRC, the header, the
// IDAT stream inflated, and a filter byte of 0 before every row.
DecodedPng DecodePng(const std::vector<uint8_t>& png) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
    DecodedPng decoded;
    std::vector<uint8_t> stream;
    std::vector<std::string> types;
    for (size_t at = 8; at < png.size();) {
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC; the length counts
        // the data alone.
        const uint32_t length = BigEndianAt(png, at);
        const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        const uint8_t* data = png.data() + at + 8;
        // The CRC covers the type and the data but not the length, so it is begun over the 4 type
        // bytes and carried on over the data.
        const uLong crc = crc32(crc32(0, png.data() + at + 4, 4), data, length);
        EXPECT_EQ(BigEndianAt(png, at + 8 + length), uint32_t(crc)) << type;
        types.push_back(type);
        if (type == "IHDR") {
            decoded.Width = BigEndianAt(png, at + 8);
            decoded.Height = BigEndianAt(png, at + 12);
            EXPECT_EQ(length, 13u);
            EXPECT_EQ(std::vector<uint8_t>(data + 8, data + 13),
                      (std::vector<uint8_t>{8, 2, 0, 0, 0}));  // 8-bit RGB, plain
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream cut at arbitrary places, so they are
            // joined first and inflated once after the loop.
            stream.insert(stream.end(), data, data + length);
            ++decoded.IdatChunks;
        }
        // The 12 are length, type and CRC. IHDR with its 13 data bytes takes 25, so the second
        // chunk starts at 8 + 25 = 33.
        at += 12 + length;
    }
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    const size_t rowBytes = size_t(decoded.Width) * 3;
    // One filter byte is added to each row: a 37x5 picture has rows of 111 bytes and inflates to 5
    // * 112 = 560.
    std::vector<uint8_t> raw(decoded.Height * (rowBytes + 1));
    // Goes in as the room available and comes back as the bytes written. Too much data makes
    // uncompress fail; too little is caught by comparing the sizes afterwards.
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &rawSize, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    for (size_t row = 0; row < decoded.Height; ++row) {
        // Filter 0 means the row is stored unchanged, which is why it can be copied below without
        // undoing a prediction.
        EXPECT_EQ(raw[row * (rowBytes + 1)], 0) << row;
        const auto start = raw.begin() + long(row * (rowBytes + 1) + 1);
        decoded.Rgb.insert(decoded.Rgb.end(), start, start + long(rowBytes));
    }
    return decoded;
}

// Noise does not compress, so a picture of it spans several IDAT chunks.
Bitmap NoisePicture(int32_t width, int32_t height) {
    Bitmap picture(width, height);
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            picture.SetPixel(column, row, random() & 0xFFFFFF);
        }
    }
    return picture;
}

TEST(ImageFiles, PngRoundTrip) {
    // 1x1 is the smallest picture, 37x5 has rows of 111 bytes, where padding to a multiple of 4
    // would show, and 300x300 holds 270000 bytes of noise, enough to need more than one IDAT
    // chunk.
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
    // Red is the lowest byte of a pixel value but the first byte in the file. The second pixel is
    // left unset, so it must come out in the grey a new bitmap is filled with.
    picture.SetPixel(0, 0, 0x030201);  // red 1, green 2, blue 3
    VectorSink ppm;
    EncodePpm(picture, ppm);
    const std::string header = "P6\n2 1\n255\n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    expected.insert(expected.end(), {1, 2, 3, kStartGrey, kStartGrey, kStartGrey});
    EXPECT_EQ(ppm.Bytes, expected);
}

// The ending is taken from the file name, not from a directory with a dot in it, and its case does
// not matter. A bare \"png\" has no dot and therefore no format.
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
        // The message must hold both the path as it was given and the system's reason, so that a
        // user can act on it.
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos);
    }
}

TEST(AtomicWrite, SuccessReplacesTheFileAndLeavesNothingElse) {
    TempDir dir;
    const std::string path = dir / "out.ppm";
    WriteWholeFile(path, "old");
    WriteImageFile(path, Bitmap(3, 2), ImageFormat::Ppm);
    // The picture part is 3 * 2 pixels of 3 bytes, 18 in all.
    EXPECT_EQ(ReadWholeFile(path).size(), std::string("P6\n3 2\n255\n").size() + 18);
    // A single entry means that the replaced file is there and no temporary file was left beside
    // it.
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
        // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored, the write fails with \"File too large\" and the error path can run.
        std::signal(SIGXFSZ, SIG_IGN);
        // The picture needs 15 header bytes and 30000 bytes of pixels, so a limit of 1000 is met
        // part way through.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteImageFile(path, Bitmap(100, 100), ImageFormat::Ppm);
        } catch (const ImageWriteError& error) {
            // _exit skips the destructors and the buffered output copied from the parent; a normal
            // return would remove the directory the parent still checks. Status 0 is the expected
            // error, 2 an error with another text, and 1 no error at all.
            _exit(std::strstr(error.what(), "File too large") ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadWholeFile(path), "old picture");
    // The failed write must also have cleaned up after itself, leaving just the old file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path), fs::directory_iterator()), 1);
}


// What the window shows where no pixel is traced: the white of a progress
// line drawn below a row whose scene y is a multiple of 10, else the grey.
uint32_t UntracedPixel(int32_t column, int32_t row, int32_t height) {
    const int32_t hy = height / 2;
    // With a height of 561, hy is 280: row 551 gives y = 270 and is a line row, row 552 gives 271
    // and is not. Row 0 gives -281, below the range, so no line lands there.
    const int32_t y = row - 1 - hy;  // the scene row after which a line lands here
    const bool lineRow = y >= -hy && y < hy && y % 10 == 0;
    return lineRow && column < 750 ? kWhitePixel : kGreyPixel;
}

TEST(WindowPicture, GreyFillTracedAreaAndProgressLineWhite) {
    const SceneTables empty;
    // With an odd height the last row is untraced: at 23 it belongs to y = 10 and is white, at 21
    // to y = 9 and is grey. 1x25 and 25x1 have no traced pixel, 2x2 has no other kind, and 801 is
    // wide enough to show the line ending at column 750.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {
        {665, 561}, {23, 23}, {21, 21}, {1, 25}, {25, 1}, {801, 23}, {2, 2}, {1, 1}};
    for (const auto& [width, height] : sizes) {
        for (int32_t threads : {1, 3, 16}) {
            const Bitmap picture = RenderPicture(empty, 50, width, height, threads);
            int32_t mismatches = 0;
            for (int32_t row = 0; row < height; ++row) {
                for (int32_t column = 0; column < width; ++column) {
                    // Halving and doubling drops the odd column and row: 665x561 is traced over
                    // 664x560, which leaves column 664 and row 560.
                    const bool traced = column < width / 2 * 2 && row < height / 2 * 2;
                    const uint32_t expected =
                        traced ? kBackgroundPixel : UntracedPixel(column, row, height);
                    // At most five wrong pixels are reported for a picture; otherwise one shifted
                    // row would flood the output.
                    if (picture.Pixel(column, row) != expected && mismatches++ < 5) {
                        ADD_FAILURE() << width << "x" << height << " threads " << threads
                                      << " at " << column << "," << row;
                    }
                }
            }
        }
    }
    // The cases the window shows at its own size and at an odd one.
    const Bitmap window = RenderPicture(empty, 50, 665, 561, 4);
    EXPECT_EQ(window.Pixel(664, 551), kWhitePixel);
    EXPECT_EQ(window.Pixel(664, 552), kGreyPixel);
    EXPECT_EQ(window.Pixel(0, 560), kGreyPixel);
    const Bitmap odd = RenderPicture(empty, 50, 23, 23, 4);  // last scene row y = 10
    EXPECT_EQ(odd.Pixel(0, 22), kWhitePixel);
    EXPECT_EQ(odd.Pixel(22, 12), kWhitePixel);
}

TEST(ParallelRender, SameBytesForEveryThreadCount) {
    const SceneTables scene = SixtySpheres();
    // Both sides are odd, so the untraced last column and row are compared along with the 96x72
    // traced pixels.
    const Bitmap reference = RenderPicture(scene, 50, 97, 73, 1);  // the window's row loop
    int32_t hits = 0;
    for (int32_t row = 0; row < 72; ++row) {
        for (int32_t column = 0; column < 96; ++column) {
            hits += reference.Pixel(column, row) != kBackgroundPixel;
        }
    }
    // Guards the comparison below: pictures of bare background would agree for any thread count
    // and prove nothing.
    EXPECT_GT(hits, 96 * 72 / 4);  // the scene covers a good part of the picture
    for (int32_t threads : ThreadCounts()) {
        EXPECT_EQ(RenderPicture(scene, 50, 97, 73, threads).Bytes(), reference.Bytes())
            << threads << " threads";
    }
    EXPECT_NE(RenderPicture(scene, 5, 97, 73, 3).Bytes(), reference.Bytes());  // exponent counts
}

TEST(ParallelRender, SameBytesThroughTheSceneFiles) {
    TempDir dir;
    const RenderPassSettings settings = WriteSceneFiles(SixtySpheres(), dir);
    const Bitmap reference = RenderPicture(settings, 64, 48, 1);
    // Holds even when the files read as an empty scene, since both sides then read the same
    // nothing. Only the comparison with the scene in memory needs working readers, and it relies
    // on the default exponent being 50.
    for (int32_t threads : {2, 5}) {
        EXPECT_EQ(RenderPicture(settings, 64, 48, threads).Bytes(), reference.Bytes());
    }
    if (ReadersReadFiles()) {
        EXPECT_EQ(reference.Bytes(), RenderPicture(SixtySpheres(), 50, 64, 48, 1).Bytes());
    }
}

// Renders only for the fault and drops the picture. Without a fault it records a failure and
// returns a row and column of -1, which no real pixel has. FAIL() cannot be used here because it
// returns no value.
RenderError FaultOf(const SceneTables& scene, int32_t width, int32_t height, int32_t threads) {
    try {
        RenderPicture(scene, 50, width, height, threads);
    } catch (const RenderError& error) {
        return error;
    }
    ADD_FAILURE() << "expected a floating-point fault with " << threads << " threads";
    return RenderError(FloatFault::None, -1, -1);
}

// A sphere whose colour is near the largest double overflows where the lit
// colour exceeds about 1.8: a patch in the middle of the picture, many rows
// tall, so several threads meet faults at once.
TEST(ParallelRender, FaultIsTheFirstInRasterOrder) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -100}, 100, {1e308, 1e308, 1e308});
    AddLight(scene, {0, 0, 500}, {3, 3, 3});
    // A single thread gives the reference position that the other thread counts must repeat.
    const RenderError first = FaultOf(scene, 101, 101, 1);
    EXPECT_EQ(first.Fault, FloatFault::Overflow);
    // The fault must lie well inside the picture; at the very first pixel the threads would have
    // nothing to compete for.
    EXPECT_GT(first.Row, 10);
    EXPECT_GT(first.Column, 10);
    for (int32_t threads : ThreadCounts()) {
        // Which thread meets a fault first changes with timing, so each count is tried several
        // times.
        for (int repeat = 0; repeat < 3; ++repeat) {
            const RenderError error = FaultOf(scene, 101, 101, threads);
            EXPECT_EQ(error.Fault, first.Fault);
            EXPECT_EQ(error.Row, first.Row) << threads << " threads";
            EXPECT_EQ(error.Column, first.Column) << threads << " threads";
        }
    }
}

// Every ray tests a sphere 1e300 away, and L . L - R * R overflows on the
// first pixel already.
TEST(ParallelRender, FarSphereFaultsAtTheFirstPixel) {
    SceneTables scene;
    // 1e300 squared is 1e600, far beyond the largest double of about 1.8e308. The fault comes from
    // testing the sphere, so the scene needs no light.
    AddSphere(scene, {0, 0, 1e300}, 1);
    for (int32_t threads : ThreadCounts()) {
        const RenderError error = FaultOf(scene, 40, 30, threads);
        EXPECT_STREQ(error.what(), "Floating point overflow");
        EXPECT_EQ(error.Column, 0);
        EXPECT_EQ(error.Row, 0);
    }
}

// Not a test: the tracing time of the sixty-sphere scene at the window's size
// for 1 and more threads, best of three, for reading by hand
// (--gtest_also_run_disabled_tests --gtest_filter=*MeasureScaling).
TEST(ParallelRender, DISABLED_MeasureScaling) {
    const SceneTables scene = SixtySpheres();
    auto seconds = [&](int32_t threads) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            RenderPicture(scene, 50, 665, 561, threads);
            const std::chrono::duration<double> time = std::chrono::steady_clock::now() - start;
            // Other work on the machine can only lengthen a run, so the shortest one is the best
            // estimate.
            best = std::min(best, time.count());
        }
        return best;
    };
    const double one = seconds(1);
    std::printf("1 thread: %.3f s\n", one);
    const int32_t cores = DefaultThreadCount();
    for (int32_t threads : {2, 4, cores / 2, cores - 1, cores}) {
        const double many = seconds(threads);
        // The last figure is the speed-up per thread: 8 s cut to 2.5 s by 4 threads prints a
        // speed-up of 3.20 and 0.80 x threads.
        std::printf("%d threads: %.3f s, speed-up %.2f = %.2f x threads\n", threads, many,
                    one / many, one / many / threads);
    }
}


struct RunResult {
    int Status = -1;
    std::string Out, Err;
};

// Runs the renderer in dir with stdout and stderr going to files there.
RunResult RunRenderer(const TempDir& dir, const std::string& arguments) {
    // The cd happens in the shell, so relative names and the default scene files are looked up in
    // dir while the test's own working directory stays put. The arguments go in unquoted and are
    // split by the shell, so one with a space would need its own quotes.
    const std::string command = "cd '" + dir.Path.string() + "' && " RAYTRACING_BINARY_DIR
                                "/bin/raytracing-render " + arguments + " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    // WEXITSTATUS means something only for a process that exited by itself.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), ReadWholeFile(dir / "out.txt"), ReadWholeFile(dir / "err.txt")};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return {text.begin(), text.end()};
}

TEST(HeadlessCommand, HelpAndBadCommandLines) {
    TempDir dir;
    const RunResult help = RunRenderer(dir, "--help");
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(Contains(help.Out, "usage: raytracing-render"));
    EXPECT_EQ(help.Err, "");

    // The empty string runs the program without an output name. Command-line errors exit with 2,
    // which keeps them apart from the 1 of a run that fails later.
    for (const char* bad : {"--size 0x0 pic.png", "", "--threads many pic.png", "pic.gif"}) {
        const RunResult run = RunRenderer(dir, bad);
        EXPECT_EQ(run.Status, 2) << bad;
        EXPECT_TRUE(Contains(run.Err, "raytracing-render: ")) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "usage: raytracing-render")) << bad;
    }
    EXPECT_TRUE(Contains(RunRenderer(dir, "--size 0x0 pic.png").Err, "--size needs WxH"));
    EXPECT_FALSE(fs::exists(dir / "pic.png"));
}

TEST(HeadlessCommand, MissingSceneFilesRenderAsTheWindowWould) {
    TempDir dir;
    const RunResult run = RunRenderer(dir, "--size 23x23 pic.png");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const DecodedPng png = DecodePng(FileBytes(dir / "pic.png"));
    // The exponent passed here makes no difference, because an empty scene has nothing to light.
    // The odd size brings the untraced edge into the comparison.
    EXPECT_EQ(png.Rgb, RenderPicture(SceneTables(), 50, 23, 23, 1).Bytes());
    EXPECT_TRUE(Contains(run.Err, "0 objects, 0 lights, 23x23")) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "\r"));  // no progress bar where stderr is no terminal
}

TEST(HeadlessCommand, SceneProblemsAreReportedAndFailOnlyAStrictRun) {
    if (!ReadersReadFiles()) GTEST_SKIP() << "the scene readers report no problems yet";
    TempDir dir;
    WriteWholeFile(dir / "objekt.gra", "1\nobjekt = kocka\n");  // a type word that is no type
    WriteWholeFile(dir / "svetlo.sve", "0\n");
    const RunResult lenient = RunRenderer(dir, "--size 8x8 pic.png");
    EXPECT_EQ(lenient.Status, 0);
    EXPECT_TRUE(Contains(lenient.Err, "objekt.gra:2: ")) << lenient.Err;
    EXPECT_TRUE(fs::exists(dir / "pic.png"));

    // Writes to another name, because pic.png from the lenient run is still there and would hide
    // whether this run wrote anything.
    const RunResult strict = RunRenderer(dir, "--strict --size 8x8 strict.png");
    EXPECT_EQ(strict.Status, 1);
    EXPECT_TRUE(Contains(strict.Err, "objekt.gra:2: ")) << strict.Err;
    EXPECT_TRUE(Contains(strict.Err, "in the scene files; nothing written (--strict)"));
    EXPECT_FALSE(fs::exists(dir / "strict.png"));
}

TEST(HeadlessCommand, ExampleSceneGivesTheLibrarysPicture) {
    TempDir dir;
    for (const char* name : {"objekt.gra", "svetlo.sve"}) {
        fs::copy_file(std::string(RAYTRACING_SOURCE_DIR) + "/examples/" + name, dir / name);
    }
    // The exponent differs from the default of 50 and the thread count from the reference's 1, so
    // the picture matches only if the option reaches the renderer and the threads do not alter the
    // result.
    const RunResult run = RunRenderer(dir, "--threads 3 --size 64x48 --exponent 20 pic.ppm");
    ASSERT_EQ(run.Status, 0) << run.Err;
    RenderPassSettings settings;
    settings.ObjectFile = dir / "objekt.gra";
    settings.LightFile = dir / "svetlo.sve";
    settings.SpecularExponent = 20;
    const std::string header = "P6\n64 48\n255\n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    const Bitmap picture = RenderPicture(settings, 64, 48, 1);
    expected.insert(expected.end(), picture.Bytes().begin(), picture.Bytes().end());
    EXPECT_EQ(FileBytes(dir / "pic.ppm"), expected);
    if (ReadersReadFiles()) {
        EXPECT_TRUE(Contains(run.Err, "2 objects, 1 light, 64x48")) << run.Err;
        // A strict run that succeeds also shows that the example scene is read without a problem.
        EXPECT_EQ(RunRenderer(dir, "--strict pic.png").Status, 0);
    }
}

TEST(HeadlessCommand, FaultOrUnwritableOutputExitsOneWritingNothing) {
    TempDir dir;
    const RunResult unwritable = RunRenderer(dir, "--size 8x8 no-such-dir/pic.png");
    EXPECT_EQ(unwritable.Status, 1);
    EXPECT_TRUE(Contains(unwritable.Err, "cannot write 'no-such-dir/pic.png'")) << unwritable.Err;

    SceneTables scene;
    AddSphere(scene, {0, 0, 1e300}, 1);
    AddLight(scene, {0, 0, 0});
    // The files get the names the renderer looks for by default, so the command below needs no
    // --objects or --lights.
    const RenderPassSettings settings = WriteSceneFiles(scene, dir);
    WriteWholeFile(dir / "pic.png", "old picture");
    const RunResult fault = RunRenderer(dir, "--size 8x8 pic.png");
    // If the readers read nothing, the scene has no sphere to fault on and the run replaces the
    // picture, so these checks apply only when they do.
    if (ReadersReadFiles()) {
        EXPECT_EQ(fault.Status, 1);
        EXPECT_TRUE(Contains(fault.Err, "Floating point overflow at pixel (column 0, row 0)"))
            << fault.Err;
        EXPECT_EQ(ReadWholeFile(dir / "pic.png"), "old picture");
    }
}

}  // namespace
