// Scene files opened by name: what cannot be opened or read, and what the
// window refuses to open at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/scene_reading.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder, readable by everyone, removed with everything in it.
class Folder {
  public:
    // mkdtemp makes a folder that only its owner may enter. It is opened to everyone so that a
    // child which has given up root can still reach the files inside. If mkdtemp fails, Path is
    // empty and setting the permissions throws.
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "scene-files-XXXXXX").string();
        Path = mkdtemp(pattern.data()) ? pattern : "";
        fs::permissions(Path, fs::perms::all);
    }
    ~Folder() { fs::remove_all(Path); }
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    fs::path Path;
};

// The one problem of reading path; a read that reports no problem or more than
// one fails the test.
std::string OnlyProblem(const std::string& path, SceneFileKinds kinds) {
    // ReadWith supplies the count and the listener and gathers what the reader reports.
    ObjectReading r = ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& listener) {
        return ReadObjects(path, count, listener, kinds);
    });
    EXPECT_EQ(r.Count, 0) << path;
    if (r.Problems.size() != 1) {
        ADD_FAILURE() << path << ":\n" << r.AllProblems();
        return "";
    }
    EXPECT_TRUE(r.Problems[0].FileUnreadable) << path;
    EXPECT_EQ(r.Problems[0].FileName, path);
    EXPECT_EQ(r.Problems[0].Line, 0);
    return r.Problems[0].Message;
}

TEST(SceneFiles, WhatCannotBeOpenedOrReadIsReportedWithItsReason) {
    const Folder folder;
    // On Linux a directory can be opened for reading, so a successful open alone does not show
    // that there is a file to read.
    fs::create_directory(folder / "objekt.gra");
    std::ofstream(folder / "plain") << "0\n";
    const struct {
        std::string Path, Message;
    } cases[] = {
        {folder / "missing.gra", "cannot open: No such file or directory"},
        {folder / "objekt.gra", "cannot open: Is a directory"},
        {folder / "plain/objekt.gra", "cannot open: Not a directory"},
        {"/proc/self/mem", "cannot read: Input/output error"},  // no page at address 0
    };
    for (const auto& c : cases) {
        // The reason must not depend on the kinds asked for: a directory is named as such even
        // under RegularOnly, and /proc/self/mem counts as a regular file, so it fails only when
        // read.
        for (SceneFileKinds kinds : {SceneFileKinds::Any, SceneFileKinds::RegularOnly}) {
            EXPECT_EQ(OnlyProblem(c.Path, kinds), c.Message);
        }
    }
}

TEST(SceneFiles, OnlyRegularFilesOpenWhereAskedAndNothingBlocks) {
    const Folder folder;
    const std::string fifo = folder / "objekt.gra";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // no writer: opening it for reading would wait
    const std::string device = folder / "device.gra";
    fs::create_symlink("/dev/zero", device);  // endless
    // Reading these would wait, never end, or find an empty file, so each must be refused by its
    // type. The device is reached through a link, so the type is that of the target.
    for (const std::string& path : {fifo, device, std::string("/dev/null")}) {
        EXPECT_EQ(OnlyProblem(path, SceneFileKinds::RegularOnly),
                  "cannot open: not a regular file");
    }
    std::ofstream(folder / "scene.gra") << "1\nobjekt = gula\n$\n";
    const std::string link = folder / "link.gra";
    fs::create_symlink(folder / "scene.gra", link);
    for (const std::string& path : {folder / "scene.gra", link}) {
        ObjectReading r = ReadWith<ObjectTable>([&](int32_t& count, const ProblemListener& l) {
            return ReadObjects(path, count, l, SceneFileKinds::RegularOnly);
        });
        EXPECT_EQ(r.Count, 1) << path;
        EXPECT_EQ(r.AllProblems(), "");
    }
}

// Root may read any file; a child that gives up root shows the refusal all the same.
TEST(SceneFiles, AFileThatMayNotBeReadIsReported) {
    const Folder folder;
    const std::string path = folder / "objekt.gra";
    std::ofstream(path) << "1\nobjekt = gula\n$\n";
    // Replaces all permissions, so not even the owner may read the file.
    fs::permissions(path, fs::perms::owner_write);
    if (geteuid() != 0) {
        EXPECT_EQ(OnlyProblem(path, SceneFileKinds::Any), "cannot open: Permission denied");
        return;
    }
    // The child's memory is its own after the fork, so its message comes back through a pipe.
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        constexpr uid_t kNobody = 65534;
        // The group goes first: once the user is no longer root, changing the group is refused.
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        int32_t count = 0;
        // Sent as it is if the listener is never called, so the parent's comparison then shows
        // that the file was read.
        std::string message = "no problem";
        ReadObjects(path, count, [&](const SceneFileProblem& p) { message = p.Message; });
        const bool written = write(channel[1], message.data(), message.size()) > 0;
        _exit(written ? 0 : 3);
    }
    // While the parent held a write end, its read would wait for ever if the child ended without
    // writing.
    close(channel[1]);
    char text[200] = {};
    const ssize_t length = read(channel[0], text, sizeof text - 1);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child could not give up root";
    // A failed read returns -1, which is taken as an empty message.
    EXPECT_EQ(std::string(text, size_t(std::max<ssize_t>(length, 0))),
              "cannot open: Permission denied");
}

}  // namespace
