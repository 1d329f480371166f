// The headless renderer run as a command: exit codes, messages and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "render/headless.h"
#include "render/parallel_render.h"
#include "support/png_decoding.h"
#include "support/render_files.h"

namespace {

namespace fs = std::filesystem;

// Status stays -1 until a run supplies an exit code.
struct RunResult {
    int Status = -1;
    std::string Out, Err;
};

// Runs the renderer in dir with stdout and stderr going to files there;
// prefix comes before the program, and stdout may go elsewhere.
RunResult RunRenderer(const TempDir& dir, const std::string& arguments,
                      const std::string& prefix = " ",
                      const std::string& stdoutTarget = "out.txt") {
    // The prefix is glued between "&&" and the program's path, so it must bring its own spaces;
    // that is why the default is a single blank. The arguments are not quoted, so the shell splits
    // them and one string can hold several options.
    const std::string command = "cd '" + dir.Path.string() + "' &&" + prefix +
                                RAYTRACING_BINARY_DIR "/bin/raytracing-render " + arguments + " >" +
                                stdoutTarget + " 2>err.txt";
    const int status = std::system(command.c_str());
    // This only proves that the shell ended normally. The renderer's own exit code is the shell's
    // exit status, read below.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    // When stdout is sent elsewhere, Out holds whatever an earlier run in dir left in out.txt.
    return {WEXITSTATUS(status), ReadWholeFile(dir / "out.txt"), ReadWholeFile(dir / "err.txt")};
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string FirstLine(const std::string& text) {
    // Without a newline, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
}

// One sphere in front of one light, so that no run depends on missing files.
RenderPassSettings WriteSmallScene(const TempDir& dir) {
    SceneTables scene;
    AddSphere(scene, {0, 0, -50}, 3, {1, 0.5, 0.25});
    AddLight(scene, {-100, -100, 200});
    // The returned settings let a test render the same files through the library and compare.
    return WriteSceneFiles(scene, dir);
}

// An empty Written means that the run may add no file beyond the shell's two logs.
struct CommandCase {
    std::string Arguments;
    int Status;
    std::string FirstErrorLine;  // for a success, how it starts
    std::string Written;         // the one file the run makes, if any
};

TEST(HeadlessCommand, CommandLineConventions) {
    const std::string usage = "raytracing-render: ";
    const std::string done = "raytracing-render: 1 object, 1 light, ";
    // A shortened option works while it is unique: "--si" can only be --size, but "--s" also fits
    // --strict and is refused. After "--" a name may begin with a dash, and an explicit --format
    // makes an ending such as .img acceptable.
    const std::vector<CommandCase> cases = {
        {"--size=8x8 pic.png", 0, done + "8x8", "pic.png"},
        {"pic.png --size 8x6", 0, done + "8x6", "pic.png"},
        {"--size=4x4 -- -pic.png", 0, done + "4x4", "-pic.png"},
        {"--si=4x4 --format=ppm pic.img", 0, done + "4x4", "pic.img"},
        {"--size=4x4 --format ppm pic.png", 0, done + "4x4", "pic.png"},
        {"--frobnicate pic.png", 2, usage + "unknown option '--frobnicate'", ""},
        {"-x pic.png", 2, usage + "unknown option '-x'", ""},
        {"--s=4x4 pic.png", 2, usage + "option '--s' is ambiguous", ""},
        {"--strict=1 pic.png", 2, usage + "option '--strict' takes no value", ""},
        {"pic.png --size", 2, usage + "--size needs a value", ""},
        {"--size=0x0 pic.png", 2,
         usage + "--size needs WxH, each a whole number from 1 to 16384, not '0x0'", ""},
        {"--threads many pic.png", 2,
         usage + "--threads needs a whole number from 1 to 1024, not 'many'", ""},
        {"--format=jpeg pic.png", 2, usage + "--format needs png or ppm, not 'jpeg'", ""},
        {"", 2, usage + "no OUTPUT file given", ""},
        {"pic.gif", 2, usage + "OUTPUT 'pic.gif' must end in .png or .ppm (or give --format)", ""},
        {"a.png -- b.png", 2, usage + "more than one OUTPUT: 'a.png' and 'b.png'", ""},
    };
    for (const CommandCase& command : cases) {
        // A fresh folder for each row keeps one row's picture out of the next row's file check.
        TempDir dir;
        WriteSmallScene(dir);
        const RunResult run = RunRenderer(dir, command.Arguments);
        EXPECT_EQ(run.Status, command.Status) << command.Arguments;
        EXPECT_TRUE(FirstLine(run.Err).starts_with(command.FirstErrorLine))
            << command.Arguments << ": " << run.Err;
        // The summary of a successful run goes to stderr too, which leaves stdout free for picture
        // data.
        EXPECT_EQ(run.Out, "") << command.Arguments;
        if (command.Status == 2) {
            // A usage error is exactly two lines, so all text after the first newline must be the
            // hint. If there were no newline, npos + 1 wraps to 0 and the whole text is compared,
            // which fails.
            EXPECT_EQ(run.Err.substr(run.Err.find('\n') + 1),
                      "Try 'raytracing-render --help' for more information.\n")
                << command.Arguments;
        }
        // The shell creates out.txt and err.txt before the renderer starts, so they exist even
        // when the command is refused. Comparing whole sets catches stray files as well as missing
        // ones.
        std::set<std::string> expected = {"objekt.gra", "svetlo.sve", "out.txt", "err.txt"};
        if (!command.Written.empty()) expected.insert(command.Written);
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, expected) << command.Arguments;
    }
}

TEST(HeadlessCommand, HelpAndVersionGoToStandardOutput) {
    TempDir dir;
    // In the last entry --help wins although an invalid --size value stands before it.
    for (const char* help : {"--help", "-h", "--size=bad --help pic.png"}) {
        const RunResult run = RunRenderer(dir, help);
        EXPECT_EQ(run.Status, 0) << help;
        EXPECT_TRUE(run.Out.starts_with("usage: raytracing-render")) << help;
        EXPECT_TRUE(Contains(run.Out, "--format")) << help;
        EXPECT_EQ(run.Err, "") << help;
    }
    const RunResult version = RunRenderer(dir, "--version");
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "raytracing-render " RAYTRACING_VERSION "\n");
    EXPECT_EQ(version.Err, "");
}

TEST(HeadlessCommand, DashWritesThePictureToStandardOutput) {
    TempDir dir;
    // The scene files are written while the arguments are evaluated, so they exist before the
    // library renders them here and before the command reads them below.
    const Bitmap picture = RenderPicture(WriteSmallScene(dir), 9, 7, 1);
    const RunResult ppm = RunRenderer(dir, "--size 9x7 --format ppm -");
    ASSERT_EQ(ppm.Status, 0) << ppm.Err;
    const std::string header = "P6\n9 7\n255\n";
    // The header is 11 bytes and the pixels are 9 * 7 * 3 = 189, so stdout must hold exactly 200
    // bytes; any message mixed into it would fail the comparison.
    EXPECT_EQ(ppm.Out, header + std::string(picture.Bytes().begin(), picture.Bytes().end()));
    EXPECT_TRUE(Contains(ppm.Err, "9x7")) << ppm.Err;
    EXPECT_TRUE(Contains(ppm.Err, "-> standard output")) << ppm.Err;

    const RunResult png = RunRenderer(dir, "--size=9x7 -");  // png unless told otherwise
    ASSERT_EQ(png.Status, 0) << png.Err;
    // The PNG is compared by its decoded pixels, so the test does not depend on how the data was
    // compressed.
    EXPECT_EQ(DecodePng({png.Out.begin(), png.Out.end()}).Rgb, picture.Bytes());
    // The dash must not be taken as a file name.
    EXPECT_FALSE(fs::exists(dir / "-"));

    // /dev/full can be opened but fails writes with "no space", so the error has to be noticed
    // when the data is written or flushed. It gives exit code 1, as the command line itself is
    // valid.
    const RunResult full = RunRenderer(dir, "--size=9x7 -", " ", "/dev/full");
    EXPECT_EQ(full.Status, 1);
    EXPECT_EQ(full.Err,
              "raytracing-render: cannot write to standard output: No space left on device\n");
}

// Message is the start of the error line after the program's name; the rest of the line is not
// compared.
struct SceneAsOutput {
    std::string Arguments, Message;
};

// The two names are spelled differently in most rows, so comparing the strings would not be
// enough: the output must be recognised as the same file through "./", "sub/..", a symbolic link
// or a hard link.
TEST(HeadlessCommand, AnOutputThatIsASceneFileIsRefused) {
    const std::vector<SceneAsOutput> cases = {
        {"--objects scene.ppm scene.ppm",
         "OUTPUT 'scene.ppm' is the object file 'scene.ppm'; it would be overwritten"},
        {"--format png ./objekt.gra", "OUTPUT './objekt.gra' is the object file 'objekt.gra'"},
        {"--lights=sub/../svetlo.sve --format png svetlo.sve",
         "OUTPUT 'svetlo.sve' is the light file 'sub/../svetlo.sve'"},
        {"link.png", "OUTPUT 'link.png' is the light file 'svetlo.sve'"},
        {"hard.png", "OUTPUT 'hard.png' is the object file 'objekt.gra'"},
    };
    for (const SceneAsOutput& refused : cases) {
        TempDir dir;
        WriteSmallScene(dir);
        // The folder has to exist, because the system walks through it when it resolves
        // "sub/../svetlo.sve".
        fs::create_directory(dir / "sub");
        fs::copy_file(dir / "objekt.gra", dir / "scene.ppm");
        // The target is relative to the link's own folder, so it points at the light file of this
        // scene.
        fs::create_symlink("svetlo.sve", dir / "link.png");
        // A hard link has no target to follow; only the identity of the file shows that both names
        // mean the same one.
        fs::create_hard_link(dir / "objekt.gra", dir / "hard.png");
        const std::string objects = ReadWholeFile(dir / "objekt.gra");
        const std::string lights = ReadWholeFile(dir / "svetlo.sve");
        const RunResult run = RunRenderer(dir, refused.Arguments);
        // The refusal counts as a usage error, exit code 2, not as a failed write.
        EXPECT_EQ(run.Status, 2) << refused.Arguments;
        EXPECT_TRUE(FirstLine(run.Err).starts_with("raytracing-render: " + refused.Message))
            << run.Err;
        EXPECT_EQ(ReadWholeFile(dir / "objekt.gra"), objects);
        EXPECT_EQ(ReadWholeFile(dir / "svetlo.sve"), lights);
        // scene.ppm began as a copy of the object file, so it is held to the same contents.
        EXPECT_EQ(ReadWholeFile(dir / "scene.ppm"), objects);
    }
}

TEST(HeadlessCommand, EmptySceneRendersAsTheWindowWould) {
    TempDir dir;
    // A declared count of 0 is a valid scene: the run must succeed and still write a picture.
    WriteWholeFile(dir / "objekt.gra", "0\n");
    WriteWholeFile(dir / "svetlo.sve", "0\n");
    const RunResult run = RunRenderer(dir, "--size 23x23 pic.png");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const DecodedPng png = DecodePng(ReadFileBytes(dir / "pic.png"));
    EXPECT_EQ(png.Rgb, RenderPicture(SceneTables(), 50, 23, 23, 1).Bytes());
    EXPECT_TRUE(Contains(run.Err, "0 objects, 0 lights, 23x23")) << run.Err;
    EXPECT_FALSE(Contains(run.Err, "\r"));  // no progress bar where stderr is no terminal
}

// Runs command as a user other than root where the tests run as root, since
// root may read any file; "" where that cannot be done.
std::string AsUserWhoMayNotReadIt() {
    // The blank is a usable prefix for RunRenderer. It differs from the empty string, which tells
    // the caller to skip the case.
    if (geteuid() != 0) return " ";
    if (std::system("setpriv --version >/dev/null 2>&1") != 0) return "";
    // Supplementary groups are dropped as well, so that none of root's groups can grant access to
    // the file.
    return " setpriv --reuid=65534 --regid=65534 --clear-groups ";
}

TEST(HeadlessCommand, SceneFileThatCannotBeReadFailsWritingNothing) {
    const struct {
        const char* Setup;  // shell commands in the scene folder
        // Set where the failure depends on file permissions, which would not stop root.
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
            // Only this row is skipped; the test itself still counts as run.
            continue;
        }
        const RunResult run = RunRenderer(dir, "--size 8x8 pic.png", user);
        EXPECT_EQ(run.Status, 1) << c.Setup;
        // The whole of stderr is compared, so no summary or further message may follow the file
        // errors.
        EXPECT_EQ(run.Err, c.Err) << c.Setup;
        EXPECT_FALSE(fs::exists(dir / "pic.png")) << c.Setup;
    }
}

// Running out of memory says so, with what was being made.
TEST(HeadlessCommand, OutOfMemorySaysWhatWasBeingMade) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer cannot run under a limit on the address space";
#endif
    TempDir dir;
    WriteSceneFiles(SceneTables(), dir);
    // The picture needs 16384 * 16384 * 3 = 805306368 bytes, or 786432 KiB, while the limit is
    // 400000 KiB, so it cannot fit. The limit is set in the shell that system starts and is
    // inherited by the renderer; the test process keeps its own.
    const RunResult run = RunRenderer(dir, "--size 16384x16384 pic.ppm", " ulimit -v 400000; ");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "raytracing-render: out of memory making a 16384x16384 picture\n");
    EXPECT_FALSE(fs::exists(dir / "pic.ppm"));
}

// Reading stops after the declared entries, so a pipe that never ends is no hang.
TEST(HeadlessCommand, EndlessSceneInputEndsAtTheDeclaredEntries) {
    TempDir dir;
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 3);
    AddLight(scene, {0, 0, 100});
    WriteSceneFiles(scene, dir);
    // The pipe delivers the real object file and then endless lines of "x". The pipeline's status
    // is that of its last command, so the way "yes" ends when its reader is gone does not matter,
    // and timeout turns a hang into a failure.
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
    // Without --strict the problem is reported with its file and line, yet the picture is written
    // and the exit code is 0.
    const RunResult lenient = RunRenderer(dir, "--size 8x8 pic.png");
    EXPECT_EQ(lenient.Status, 0);
    EXPECT_TRUE(Contains(lenient.Err, "objekt.gra:2: ")) << lenient.Err;
    EXPECT_TRUE(fs::exists(dir / "pic.png"));

    // A different output name is needed, because pic.png already exists from the lenient run and
    // could not show that nothing was written.
    const RunResult strict = RunRenderer(dir, "--strict --size 8x8 strict.png");
    EXPECT_EQ(strict.Status, 1);
    EXPECT_TRUE(Contains(strict.Err, "objekt.gra:2: ")) << strict.Err;
    EXPECT_TRUE(Contains(strict.Err, "in the scene files; nothing written (--strict)"));
    EXPECT_FALSE(fs::exists(dir / "strict.png"));
}

TEST(HeadlessCommand, ExampleSceneGivesTheLibrarysPicture) {
    TempDir dir;
    for (const char* name : {"objekt.gra", "svetlo.sve"}) {
        // The copies let the command run with its default file names and keep its output out of
        // the source folder.
        fs::copy_file(std::string(RAYTRACING_SOURCE_DIR) + "/examples/" + name, dir / name);
    }
    const RunResult run = RunRenderer(dir, "--threads 3 --size 64x48 --exponent 20 pic.ppm");
    ASSERT_EQ(run.Status, 0) << run.Err;
    RenderPassSettings settings;
    settings.ObjectFile = dir / "objekt.gra";
    settings.LightFile = dir / "svetlo.sve";
    // This must match the --exponent given above, or the two pictures could differ.
    settings.SpecularExponent = 20;
    const std::string header = "P6\n64 48\n255\n";
    std::vector<uint8_t> expected(header.begin(), header.end());
    const Bitmap picture = RenderPicture(settings, 64, 48, 1);
    // The file must be the 13 header bytes followed by 64 * 48 * 3 = 9216 pixel bytes, 9229 in
    // all.
    expected.insert(expected.end(), picture.Bytes().begin(), picture.Bytes().end());
    EXPECT_EQ(ReadFileBytes(dir / "pic.ppm"), expected);
    EXPECT_TRUE(Contains(run.Err, "2 objects, 1 light, 64x48")) << run.Err;
    // A strict run fails on any reported problem, so this also requires the example files to be
    // free of them.
    EXPECT_EQ(RunRenderer(dir, "--strict pic.png").Status, 0);
}

TEST(HeadlessCommand, FaultOrUnwritableOutputExitsOneWritingNothing) {
    TempDir dir;
    WriteSceneFiles(SceneTables(), dir);
    // The folder does not exist, so the output cannot be created although the name and options are
    // valid.
    const RunResult unwritable = RunRenderer(dir, "--size 8x8 no-such-dir/pic.png");
    EXPECT_EQ(unwritable.Status, 1);
    EXPECT_TRUE(Contains(unwritable.Err, "cannot write 'no-such-dir/pic.png'")) << unwritable.Err;

    SceneTables scene;
    // Squaring a distance near 1e300 would give about 1e600, far above the largest double of about
    // 1.8e308, so the very first pixel overflows.
    AddSphere(scene, {0, 0, 1e300}, 1);
    AddLight(scene, {0, 0, 0});
    const RenderPassSettings settings = WriteSceneFiles(scene, dir);
    // An existing file is needed to show that a run failing while it renders leaves the earlier
    // picture as it was.
    WriteWholeFile(dir / "pic.png", "old picture");
    const RunResult fault = RunRenderer(dir, "--size 8x8 pic.png");
    EXPECT_EQ(fault.Status, 1);
    EXPECT_TRUE(Contains(fault.Err, "Floating point overflow at pixel (column 0, row 0)"))
        << fault.Err;
    EXPECT_EQ(ReadWholeFile(dir / "pic.png"), "old picture");
}

}  // namespace
