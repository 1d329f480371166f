// The renderer's output file as a careful editor treats it: refused when the
// user may not write it, and never half written nor left beside as a
// temporary file, however the run ends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/png_decoding.h"
#include "support/render_files.h"
#include "support/renderer_process.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kScene = {"objekt.gra", "svetlo.sve"};

// What a run may have left: every name but the child's logs, which a run
// killed at once never opens.
std::set<std::string> NamesIn(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (name != "out.txt" && name != "err.txt") names.insert(name);
    }
    return names;
}

bool HasTemporaryFile(const std::string& directory) {
    for (const std::string& name : NamesIn(directory)) {
        if (name.starts_with(".raytracing-")) return true;
    }
    return false;
}

void WriteSmallScene(const TempDir& dir) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -50}, 40);
    AddLight(scene, {-100, -100, 200});
    WriteSceneFiles(scene, dir);
}

// Hundreds of lights make every pixel slow, so a run is still tracing rows
// long after its output file was opened.
void WriteSlowScene(const TempDir& dir) {
    SceneTables scene = SixtySpheres();
    for (int i = 0; i < 300; ++i) AddLight(scene, {-300.0 + 2 * i, 200, 400}, {0.01, 0, 0});
    WriteSceneFiles(scene, dir);
}

struct Refusal {
    std::string Output, Message;
};

// Root may write any file, so as root the runs are made as nobody.
TEST(OutputFile, OneTheUserMayNotWriteIsRefusedAndKept) {
    TempDir dir;
    WriteSmallScene(dir);
    fs::create_directory(dir / "locked");
    WriteWholeFile(dir / "read-only.png", "old picture");
    WriteWholeFile(dir / "locked/pic.png", "old picture");
    ASSERT_EQ(chmod((dir / "read-only.png").c_str(), 0444), 0);
    ASSERT_EQ(chmod((dir / "locked/pic.png").c_str(), 0666), 0);
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.Path.c_str(), 0777), 0);  // nobody writes out.txt and err.txt
    const bool asNobody = geteuid() == 0;
    const std::vector<Refusal> cases = {
        {"read-only.png", "raytracing-render: cannot write 'read-only.png': Permission denied"},
        {"locked/pic.png",
         "raytracing-render: cannot write 'locked/pic.png': cannot create a "
         "file beside it: Permission denied"},
    };
    for (const Refusal& refused : cases) {
        const int status = WaitForRenderer(StartRenderer(dir.Path, {refused.Output}, asNobody));
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == kCannotBecomeNobody || WEXITSTATUS(status) == kCannotStart) {
            GTEST_SKIP() << "running as root, and the renderer cannot be run as user nobody";
        }
        EXPECT_EQ(WEXITSTATUS(status), 1) << refused.Output;
        EXPECT_EQ(ReadWholeFile(dir / "err.txt"), refused.Message + "\n");
        EXPECT_EQ(ReadWholeFile(dir / refused.Output), "old picture");
    }
    EXPECT_FALSE(HasTemporaryFile(dir / "locked"));
    ASSERT_EQ(chmod((dir / "locked").c_str(), 0755), 0);  // so that it can be cleaned up
    std::set<std::string> expected = kScene;
    expected.insert({"locked", "read-only.png"});
    EXPECT_EQ(NamesIn(dir.Path), expected);
}

// Waits until the run has its temporary file open; false if it ended first.
bool WaitForTemporaryFile(pid_t child, const std::string& directory) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!HasTemporaryFile(directory)) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return false;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(OutputFile, AnInterruptedRunKeepsTheOldFileAndLeavesNoTemporary) {
    TempDir dir;
    WriteSlowScene(dir);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteWholeFile(dir / "pic.png", "old picture");
        const pid_t child = StartRenderer(dir.Path, {"--threads=1", "--size=600x600", "pic.png"});
        ASSERT_TRUE(WaitForTemporaryFile(child, dir.Path)) << ReadWholeFile(dir / "err.txt");
        ASSERT_EQ(kill(child, signal), 0);
        const int status = WaitForRenderer(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
            << "signal " << signal << ", status " << status;
        EXPECT_EQ(ReadWholeFile(dir / "pic.png"), "old picture") << signal;
        std::set<std::string> expected = kScene;
        expected.insert("pic.png");
        EXPECT_EQ(NamesIn(dir.Path), expected) << signal;
    }
}

// A hangup the caller ignores (nohup) must not end the run; the SIGTERM sent
// after it, and only it, does.
TEST(OutputFile, AnIgnoredHangupStaysIgnored) {
    TempDir dir;
    WriteSlowScene(dir);
    const pid_t child =
        StartRenderer(dir.Path, {"--threads=1", "--size=600x600", "pic.png"}, false, SIGHUP);
    ASSERT_TRUE(WaitForTemporaryFile(child, dir.Path)) << ReadWholeFile(dir / "err.txt");
    ASSERT_EQ(kill(child, SIGHUP), 0);
    ASSERT_EQ(kill(child, SIGTERM), 0);
    const int status = WaitForRenderer(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(HasTemporaryFile(dir.Path));
}

bool IsWholePicture(const std::string& path, uint32_t width, uint32_t height) {
    const DecodedPng png = DecodePng(ReadFileBytes(path));
    return png.Width == width && png.Height == height && png.Rgb.size() == width * height * 3;
}

// Wherever the signal lands, from start-up to after the rename, the file is
// the old one or the whole new picture, and nothing else is left.
TEST(OutputFile, ASignalAtAnyMomentLeavesOneWholeFile) {
    TempDir dir;
    WriteSmallScene(dir);
    for (const int delayMicroseconds : {0, 300, 1000, 2000, 4000, 8000, 16000, 32000}) {
        WriteWholeFile(dir / "pic.png", "old picture");
        const pid_t child = StartRenderer(dir.Path, {"--threads=2", "--size=300x300", "pic.png"});
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
        kill(child, SIGTERM);
        const int status = WaitForRenderer(child);
        const bool old = ReadWholeFile(dir / "pic.png") == "old picture";
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGTERM);
            EXPECT_TRUE(old || IsWholePicture(dir / "pic.png", 300, 300)) << delayMicroseconds;
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << ReadWholeFile(dir / "err.txt");
            EXPECT_TRUE(IsWholePicture(dir / "pic.png", 300, 300));
        }
        std::set<std::string> expected = kScene;
        expected.insert("pic.png");
        EXPECT_EQ(NamesIn(dir.Path), expected) << delayMicroseconds;
    }
}

}  // namespace
