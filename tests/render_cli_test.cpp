// The headless renderer run as a command: exit codes, messages and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "render/headless.h"
#include "render/parallel_render.h"
#include "support/png_decoding.h"
#include "support/render_files.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int Status = -1;
    std::string Out, Err;
};

// Runs the renderer in dir with stdout and stderr going to files there;
// prefix comes before the program.
RunResult RunRenderer(const TempDir& dir, const std::string& arguments,
                      const std::string& prefix = " ") {
    const std::string command = "cd '" + dir.Path.string() + "' &&" + prefix +
                                RAYTRACING_BINARY_DIR "/bin/raytracing-render " + arguments +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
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

    for (const char* bad : {"--size 0x0 pic.png", "", "--threads many pic.png", "pic.gif"}) {
        const RunResult run = RunRenderer(dir, bad);
        EXPECT_EQ(run.Status, 2) << bad;
        EXPECT_TRUE(Contains(run.Err, "raytracing-render: ")) << run.Err;
        EXPECT_TRUE(Contains(run.Err, "usage: raytracing-render")) << bad;
    }
    EXPECT_TRUE(Contains(RunRenderer(dir, "--size 0x0 pic.png").Err, "--size needs WxH"));
    EXPECT_FALSE(fs::exists(dir / "pic.png"));
}

TEST(HeadlessCommand, EmptySceneRendersAsTheWindowWould) {
    TempDir dir;
    WriteWholeFile(dir / "objekt.gra", "0\n");
    WriteWholeFile(dir / "svetlo.sve", "0\n");
    const RunResult run = RunRenderer(dir, "--size 23x23 pic.png");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const DecodedPng png = DecodePng(FileBytes(dir / "pic.png"));
    EXPECT_EQ(png.Rgb, RenderPicture(SceneTables(), 50, 23, 23, 1).Bytes());
    EXPECT_TRUE(Contains(run.Err, "0 objects, 0 lights, 23x23")) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "\r"));  // no progress bar where stderr is no terminal
}

// Runs command as a user other than root where the tests run as root, since
// root may read any file; "" where that cannot be done.
std::string AsUserWhoMayNotReadIt() {
    if (geteuid() != 0) return " ";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) return "";
    return " setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

TEST(HeadlessCommand, SceneFileThatCannotBeReadFailsWritingNothing) {
    const struct {
        const char* Setup;  // shell commands in the scene folder
        bool Unprivileged;
        const char* Err;
    } cases[] = {
        {"echo 0 >svetlo.sve", false, "objekt.gra: cannot open: No such file or directory\n"},
        {"echo 0 >objekt.gra; mkdir svetlo.sve", false,
         "svetlo.sve: cannot open: Is a directory\n"},
        {"true", false,
         "objekt.gra: cannot open: No such file or directory\n"
         "svetlo.sve: cannot open: No such file or directory\n"},
        {"echo 0 >svetlo.sve; echo 0 >objekt.gra; chmod 200 objekt.gra", true,
         "objekt.gra: cannot open: Permission denied\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        fs::permissions(dir.Path, fs::perms::all);  // for the user without root's rights
        ASSERT_EQ(std::system(("cd '" + dir.Path.string() + "' && " + c.Setup).c_str()), 0);
        const std::string user = c.Unprivileged ? AsUserWhoMayNotReadIt() : " ";
        if (user.empty()) {
            std::printf("skipped the unreadable-file case: running as root without setpriv\n");
            continue;
        }
        const RunResult run = RunRenderer(dir, "--size 8x8 pic.png", user);
        EXPECT_EQ(run.Status, 1) << c.Setup;
        EXPECT_EQ(run.Err, c.Err) << c.Setup;
        EXPECT_FALSE(fs::exists(dir / "pic.png")) << c.Setup;
    }
}

// Reading stops after the declared entries, so a pipe that never ends is no hang.
TEST(HeadlessCommand, EndlessSceneInputEndsAtTheDeclaredEntries) {
    TempDir dir;
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 3);
    AddLight(scene, {0, 0, 100});
    WriteSceneFiles(scene, dir);
    const std::string command = "cd '" + dir.Path.string() +
                                "' && (cat objekt.gra; yes x) | timeout 60 " RAYTRACING_BINARY_DIR
                                "/bin/raytracing-render --objects /dev/stdin --size 8x8 pic.ppm"
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(dir / "err.txt");  // timeout gives 124
    EXPECT_TRUE(Contains(ReadWholeFile(dir / "err.txt"), "1 object, 1 light, 8x8"));
}

TEST(HeadlessCommand, SceneProblemsAreReportedAndFailOnlyAStrictRun) {
    TempDir dir;
    WriteWholeFile(dir / "objekt.gra", "1\nobjekt = kocka\n");  // a type word that is no type
    WriteWholeFile(dir / "svetlo.sve", "0\n");
    const RunResult lenient = RunRenderer(dir, "--size 8x8 pic.png");
    EXPECT_EQ(lenient.Status, 0);
    EXPECT_TRUE(Contains(lenient.Err, "objekt.gra:2: ")) << lenient.Err;
    EXPECT_TRUE(fs::exists(dir / "pic.png"));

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
    EXPECT_TRUE(Contains(run.Err, "2 objects, 1 light, 64x48")) << run.Err;
    EXPECT_EQ(RunRenderer(dir, "--strict pic.png").Status, 0);
}

TEST(HeadlessCommand, FaultOrUnwritableOutputExitsOneWritingNothing) {
    TempDir dir;
    WriteSceneFiles(SceneTables(), dir);
    const RunResult unwritable = RunRenderer(dir, "--size 8x8 no-such-dir/pic.png");
    EXPECT_EQ(unwritable.Status, 1);
    EXPECT_TRUE(Contains(unwritable.Err, "cannot write 'no-such-dir/pic.png'")) << unwritable.Err;

    SceneTables scene;
    AddSphere(scene, {0, 0, 1e300}, 1);
    AddLight(scene, {0, 0, 0});
    const RenderPassSettings settings = WriteSceneFiles(scene, dir);
    WriteWholeFile(dir / "pic.png", "old picture");
    const RunResult fault = RunRenderer(dir, "--size 8x8 pic.png");
    EXPECT_EQ(fault.Status, 1);
    EXPECT_TRUE(Contains(fault.Err, "Floating point overflow at pixel (column 0, row 0)"))
        << fault.Err;
    EXPECT_EQ(ReadWholeFile(dir / "pic.png"), "old picture");
}

}  // namespace
