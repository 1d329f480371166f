/*
 * Takes a command line all the way to a picture and an exit status. RunHeadlessCommand settles
 * help, version and usage errors, then hands the options to RunHeadless, which reads the scene,
 * opens the output, renders, encodes and commits, in that order. Messages about the run go to err,
 * never to out, so that a picture sent to standard output is not mixed with text. A failure before
 * the commit leaves an existing output file as it was.
 */
#include "render/headless.h"

#include <chrono>
#include <iomanip>
#include <sstream>

#include "render/image_writers.h"
#include "render/parallel_render.h"
#include "render/progress_bar.h"
#include "render/scene_output_check.h"
#include "scene/out_of_memory.h"

namespace {

// Adds a plain "s" except for exactly one: "0 lights", "1 light", "2 lights".
std::string Plural(int32_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// After the program name it reads, for example, "3 objects, 1 light, 665x561, 0.250 s (4 threads)
// -> out.png".
std::string Summary(const SceneTables& scene, const RenderOptions& options, double seconds) {
    std::ostringstream text;
    text << kProgramName << ": " << Plural(scene.ObjectCount(), "object") << ", "
         << Plural(scene.LightCount(), "light") << ", " << options.Width << "x" << options.Height
         << ", " << std::fixed << std::setprecision(3) << seconds << " s ("
         << Plural(options.Threads, "thread") << ") -> "
         << (options.Output == kStandardOutputName ? "standard output" : options.Output);
    return text.str();
}

// Renders with a bar on err when asked; the bar is cleared however it ends.
Bitmap RenderWithProgress(const SceneTables& scene, const RenderOptions& options, std::ostream& err,
                          bool showProgress) {
    ProgressBar bar(err);
    // Stays empty when no bar is wanted. Otherwise it refers to bar, which is declared first and
    // so outlives it.
    RowProgress progress;
    if (showProgress) progress = [&bar](int32_t done, int32_t total) { bar.Show(done, total); };
    return RenderPicture(scene, options.SpecularExponent, options.Width, options.Height,
                         options.Threads, progress);
}

}  // namespace

int RunHeadless(const RenderOptions& options, std::ostream& err, bool showProgress) {
    int32_t problemCount = 0;
    bool unreadable = false;
    RenderPassSettings settings;
    settings.ObjectFile = options.ObjectFile;
    settings.LightFile = options.LightFile;
    settings.SpecularExponent = options.SpecularExponent;
    // Prints each problem as it is reported and only notes it; whether to stop is decided after
    // ReadScene returns, so one run can list several problems.
    settings.Listener = [&](const SceneFileProblem& problem) {
        err << DescribeProblem(problem) << "\n";
        ++problemCount;
        unreadable = unreadable || problem.FileUnreadable;
    };
    const SceneTables scene = ReadScene(settings);
    // An unreadable file ends the run even without --strict; other problems do so only with it.
    if (unreadable) return kExitFailure;  // the message named the file and the reason
    if (options.Strict && problemCount > 0) {
        err << kProgramName << ": " << Plural(problemCount, "problem")
            << " in the scene files; nothing written (--strict)\n";
        return kExitFailure;
    }
    try {
        // Opened first: a file that cannot be written is refused before the long part.
        const std::unique_ptr<PictureOutput> output = OpenPictureOutput(options.Output);
        const auto start = std::chrono::steady_clock::now();
        const std::string making = "making a " + std::to_string(options.Width) + "x" +
                                   std::to_string(options.Height) + " picture";
        const Bitmap picture = MakeOrTellOutOfMemory(
            making, [&] { return RenderWithProgress(scene, options, err, showProgress); });
        // Taken before WritePicture, so the reported seconds cover making the picture but not
        // encoding or writing it.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        WritePicture(*output, picture, options.Format);
        // Comes after the commit, so the summary appears only for a picture that was written.
        err << Summary(scene, options, elapsed.count()) << "\n";
    } catch (const RenderError& error) {
        err << kProgramName << ": " << error.what() << " at pixel (column " << error.Column
            << ", row " << error.Row << "); nothing written\n";
        return kExitFailure;
    } catch (const ImageWriteError& error) {
        err << kProgramName << ": " << error.what() << "\n";
        return kExitFailure;
    }
    return kExitSuccess;
}

int RunHeadlessCommand(const std::vector<std::string>& arguments, std::ostream& out,
                       std::ostream& err, bool showProgress) {
    const CommandLine line = ParseCommandLine(arguments);
    // Looked at before line.Error, so a request for help is answered even when the rest of the
    // line is wrong.
    if (line.HelpWanted || line.VersionWanted) {
        out << (line.HelpWanted ? UsageText() : VersionText());
        return kExitSuccess;
    }
    std::string error = line.Error;
    // Depends on the parsed options, so it is asked only when parsing found no error.
    if (error.empty()) error = SceneFileAsOutput(line.Options);
    if (!error.empty()) {
        err << kProgramName << ": " << error << "\n" << HelpHint() << "\n";
        return kExitUsage;
    }
    return RunHeadless(line.Options, err, showProgress);
}
