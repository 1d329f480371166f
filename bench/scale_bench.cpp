// The headless renderer as a user runs it, a whole process per picture, on
// generated scenes of every kind: the time to read the scene and build the
// structure (a 2 x 2 picture), the whole 665 x 561 picture on one thread and
// on all, the peak memory, and each against the 60-sphere scene of the same
// run. Options: --renderer PATH (another build's renderer), --work DIR (where
// the scenes and pictures go), --repeat N (best of N runs), --only TEXT
// (scenes whose name holds it).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_scenes.h"
#include "scale_scenes.h"

namespace {

namespace fs = std::filesystem;

struct ScaleScene {
    std::string Name;
    std::function<GeneratedScene()> Generate;
};

std::vector<ScaleScene> ScaleScenes() {
    return {
        {"spheres60", [] { return GenerateScene(60, BenchSceneSeed(60)); }},
        {"spheres1000", [] { return GenerateScene(1000, BenchSceneSeed(1000)); }},
        {"spheres100000", [] { return GenerateScene(100000, 100000); }},
        {"dense100000", [] { return GenerateDenseScene(100000, 1); }},
        {"lights30", [] { return GenerateManyLightScene(60, 30, 30); }},
        {"overlapping2000", [] { return GenerateOverlappingScene(2000, 2000); }},
    };
}

struct Settings {
    fs::path Renderer;
    fs::path Work;
    int Repeat = 3;
    std::string Only;
    int32_t Cores = 1;
};

// One run of the renderer: wall time and peak resident memory.
struct Run {
    double Seconds = 0.0;
    double PeakMiB = 0.0;
    bool Succeeded = false;
};

Run RunRenderer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    run.Seconds = elapsed.count();
    run.PeakMiB = double(usage.ru_maxrss) / 1024.0;
    run.Succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

Run RenderOnce(const Settings& settings, const fs::path& scene, const std::string& size,
               int32_t threads, const fs::path& picture) {
    return RunRenderer({settings.Renderer.string(), "--objects", (scene / "objekt.gra").string(),
                        "--lights", (scene / "svetlo.sve").string(), "--size", size, "--threads",
                        std::to_string(threads), picture.string()});
}

// Keeps the best time and the largest peak memory; a failed run sticks.
void KeepBest(Run& best, const Run& run, bool first) {
    if (!first && !best.Succeeded) return;
    if (!run.Succeeded) {
        best = run;
        return;
    }
    best.Seconds = first ? run.Seconds : std::min(best.Seconds, run.Seconds);
    best.PeakMiB = first ? run.PeakMiB : std::max(best.PeakMiB, run.PeakMiB);
    best.Succeeded = true;
}

// The best time of the repeated runs and the largest peak memory.
Run BestRun(const Settings& settings, const fs::path& scene, const std::string& size,
            int32_t threads, const fs::path& picture) {
    Run best;
    for (int i = 0; i < settings.Repeat && (i == 0 || best.Succeeded); ++i)
        KeepBest(best, RenderOnce(settings, scene, size, threads, picture), i == 0);
    return best;
}

// The best one-thread runs of a scene and of the reference scene, taken in
// turns: a shared machine's speed drifts from minute to minute, and a ratio of
// runs made minutes apart would measure the drift as much as the scene.
void BestOneThreadRunsInTurns(const Settings& settings, const fs::path& scene,
                              const fs::path& reference, const fs::path& picture, Run& best,
                              Run& referenceBest) {
    const fs::path referencePicture = reference / "picture-beside.ppm";
    for (int i = 0; i < settings.Repeat; ++i) {
        KeepBest(referenceBest, RenderOnce(settings, reference, "665x561", 1, referencePicture),
                 i == 0);
        KeepBest(best, RenderOnce(settings, scene, "665x561", 1, picture), i == 0);
        if (!best.Succeeded || !referenceBest.Succeeded) return;
    }
}

struct Measured {
    std::string Name;
    int32_t Spheres = 0;
    int32_t Lights = 0;
    Run Setup, SetupAll, OneThread, AllThreads;
    Run Reference;  // the 60-sphere scene's one thread, in turns with OneThread
    bool SamePictures = false;
};

std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// In a child process that then exits, so this process stays small: a child
// forked from it starts with its resident set, which the peak would count.
bool WriteScene(const ScaleScene& scale, const fs::path& directory, Measured& measured) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        const GeneratedScene scene = scale.Generate();
        WriteFile(directory / "objekt.gra", scene.ObjectFile);
        WriteFile(directory / "svetlo.sve", scene.LightFile);
        const int32_t counts[2] = {scene.Tables.ObjectCount(), scene.Tables.LightCount()};
        _exit(write(pipeEnds[1], counts, sizeof counts) == sizeof counts ? 0 : 1);
    }
    close(pipeEnds[1]);
    int32_t counts[2] = {0, 0};
    const bool read = child > 0 && ::read(pipeEnds[0], counts, sizeof counts) == sizeof counts;
    close(pipeEnds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    measured.Spheres = counts[0];
    measured.Lights = counts[1];
    return read;
}

Measured Measure(const Settings& settings, const ScaleScene& scale) {
    const fs::path directory = settings.Work / scale.Name;
    fs::create_directories(directory);
    Measured measured;
    measured.Name = scale.Name;
    if (!WriteScene(scale, directory, measured)) return measured;
    const fs::path one = directory / "picture-1-thread.ppm";
    const fs::path all = directory / "picture-all-threads.ppm";
    measured.Setup = BestRun(settings, directory, "2x2", 1, directory / "setup.ppm");
    measured.SetupAll =
        BestRun(settings, directory, "2x2", settings.Cores, directory / "setup.ppm");
    if (scale.Name == "spheres60") {
        measured.OneThread = BestRun(settings, directory, "665x561", 1, one);
        measured.Reference = measured.OneThread;
    } else {
        BestOneThreadRunsInTurns(settings, directory, settings.Work / "spheres60", one,
                                 measured.OneThread, measured.Reference);
    }
    measured.AllThreads = BestRun(settings, directory, "665x561", settings.Cores, all);
    measured.SamePictures = FileBytes(one) == FileBytes(all);
    return measured;
}

void PrintTable(const std::vector<Measured>& rows, const Settings& settings) {
    std::printf(
        "\nWhole renderer processes, %s, %d cores, best of %d runs, exponent 50:\n"
        "  setup1, setup*: read and build (a 2 x 2 picture) on one thread and on all;\n"
        "  trace1, trace*: the 665 x 561 picture less the setup on as many threads;\n"
        "  x60: the 1-thread time over the 60-sphere scene's (60 s), run in turns with it;\n"
        "  all/1: all threads over one\n\n",
        settings.Renderer.c_str(), settings.Cores, settings.Repeat);
    std::printf("%-16s %7s %6s %8s %8s %8s %8s %8s %8s %7s %7s %6s %8s %8s %s\n", "scene",
                "spheres", "lights", "setup1 s", "trace1 s", "1-thr s", "setup* s", "trace* s",
                "all s", "60 s", "x60", "all/1", "MiB 1", "MiB all", "pictures");
    for (const Measured& row : rows) {
        if (!row.Setup.Succeeded || !row.SetupAll.Succeeded || !row.OneThread.Succeeded ||
            !row.AllThreads.Succeeded || !row.Reference.Succeeded) {
            std::printf("%-16s renderer failed\n", row.Name.c_str());
            continue;
        }
        const double x60 = row.OneThread.Seconds / row.Reference.Seconds;
        std::printf(
            "%-16s %7d %6d %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %7.3f %7.2f %6.2f %8.1f %8.1f %s\n",
            row.Name.c_str(), row.Spheres, row.Lights, row.Setup.Seconds,
            row.OneThread.Seconds - row.Setup.Seconds, row.OneThread.Seconds, row.SetupAll.Seconds,
            row.AllThreads.Seconds - row.SetupAll.Seconds, row.AllThreads.Seconds,
            row.Reference.Seconds, x60, row.AllThreads.Seconds / row.OneThread.Seconds,
            row.OneThread.PeakMiB, row.AllThreads.PeakMiB, row.SamePictures ? "same" : "DIFFER");
    }
}

bool ParseSettings(int argc, char** argv, Settings& settings) {
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    settings.Renderer = bin / "raytracing-render";
    settings.Work = bin.parent_path() / "bench-scenes";
    settings.Cores = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--renderer")
            settings.Renderer = fs::absolute(value);
        else if (name == "--work")
            settings.Work = fs::absolute(value);
        else if (name == "--repeat")
            settings.Repeat = std::max(1, std::stoi(value));
        else if (name == "--only")
            settings.Only = value;
        else
            return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseSettings(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: raytracing-bench-scale [--renderer PATH] [--work DIR] "
                     "[--repeat N] [--only TEXT]\n");
        return 2;
    }
    std::vector<Measured> rows;
    for (const ScaleScene& scene : ScaleScenes()) {
        if (scene.Name.find(settings.Only) == std::string::npos && scene.Name != "spheres60") {
            continue;
        }
        rows.push_back(Measure(settings, scene));
        std::fprintf(stderr, "measured %s\n", scene.Name.c_str());
    }
    PrintTable(rows, settings);
    return 0;
}
