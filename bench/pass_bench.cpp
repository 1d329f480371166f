// Primary rays per second through the window's pass on an in-memory surface,
// for the reference (exhaustive search, reflection traced for every light),
// the exhaustive search and the accelerated one; the bare tracing beside the
// pass; the build of the acceleration structure. Prints the speed-ups at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "bench_cases.h"
#include "render/bitmap.h"
#include "tracer/accelerated_search.h"
#include "tracer/pass/pixel.h"
#include "tracer/pass/render_pass.h"

namespace {

void PassBench(benchmark::State& state, const BenchCase& bench, HitSearch search, int32_t width,
               int32_t height) {
    RenderPassSettings settings;
    settings.Search = search;
    for (auto _ : state) {
        Bitmap picture(width, height);
        BitmapSurface surface(picture);
        RunRenderPass(surface, *bench.Scene, settings);
        benchmark::DoNotOptimize(picture.Bytes().data());
    }
    state.SetItemsProcessed(state.iterations() * PrimaryRays(width, height));
}

// The same rays and pixel values as the pass, without a surface or progress.
void BareTraceBench(benchmark::State& state, const BenchCase& bench) {
    const Tracer tracer(*bench.Scene, RenderPassSettings{}.SpecularExponent);
    const int32_t hx = kFullWidth / 2, hy = kFullHeight / 2;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t y = -hy; y < hy; ++y) {
            RenderPictureRow(tracer, y, y + hy, hx, [&](int32_t, uint32_t value) { sum += value; });
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PrimaryRays(kFullWidth, kFullHeight));
}

void BuildBench(benchmark::State& state, const BenchCase& bench) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        const AcceleratedSearch accelerator(*bench.Scene);
        bytes = accelerator.MemoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes_per_sphere"] = double(bytes) / bench.Scene->ObjectCount();
}

std::string SizeName(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void RegisterPass(const BenchCase& bench, HitSearch search, int32_t width, int32_t height) {
    const std::string name =
        "Pass/" + bench.Name + "/" + SearchName(search) + "/" + SizeName(width, height);
    // A shared machine's load varies from run to run: the summary takes the
    // best of the repetitions.
    constexpr int kRepetitions = 3;
    benchmark::RegisterBenchmark(name.c_str(), PassBench, bench, search, width, height)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(search == HitSearch::Accelerated ? 0.5 : 0.01)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(false);
}

void RegisterAll() {
    for (const BenchCase& bench : BenchCases()) {
        const bool large = bench.Scene->ObjectCount() >= 1000;
        const int32_t width = large ? kReducedWidth : kFullWidth;
        const int32_t height = large ? kReducedHeight : kFullHeight;
        RegisterPass(bench, HitSearch::Reference, width, height);
        RegisterPass(bench, HitSearch::Exhaustive, width, height);
        RegisterPass(bench, HitSearch::Accelerated, width, height);
        if (large) RegisterPass(bench, HitSearch::Accelerated, kFullWidth, kFullHeight);
        benchmark::RegisterBenchmark(("BareTrace/" + bench.Name + "/accelerated").c_str(),
                                     BareTraceBench, bench)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BuildStructure/" + bench.Name).c_str(), BuildBench, bench)
            ->Unit(benchmark::kMicrosecond);
    }
    // All threads through the headless renderer: registered here once the
    // renderer library (raytracer_render) is linked in, as
    // "Render/<scene>/all-threads/665x561" with primary rays per second.
}

// Keeps the rays per second of every run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;  // means, medians, deviations
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) continue;
            double& best = RaysPerSecond[run.run_name.function_name];
            best = std::max(best, double(rate->second));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintSpeedUps() const {
        std::printf(
            "\nSingle-threaded pass over the reference, the exhaustive search with the\n"
            "reflection traced for every light (same picture size; best of the runs):\n");
        for (const BenchCase& bench : BenchCases()) {
            const bool large = bench.Scene->ObjectCount() >= 1000;
            const std::string size =
                large ? SizeName(kReducedWidth, kReducedHeight) : SizeName(kFullWidth, kFullHeight);
            const double reference = Rate("Pass/" + bench.Name + "/reference/" + size);
            const double exhaustive = Rate("Pass/" + bench.Name + "/exhaustive/" + size);
            const double fast = Rate("Pass/" + bench.Name + "/accelerated/" + size);
            if (reference > 0 && exhaustive > 0 && fast > 0) {
                std::printf(
                    "  %-12s accelerated %7.1fx, exhaustive %5.2fx  (%.3g, %.3g and %.3g"
                    " primary rays/s at %s)\n",
                    bench.Name.c_str(), fast / reference, exhaustive / reference, fast, exhaustive,
                    reference, size.c_str());
            }
        }
    }

  private:
    double Rate(const std::string& name) const {
        const auto found = RaysPerSecond.find(name);
        return found == RaysPerSecond.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> RaysPerSecond;
};

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSpeedUps();
    benchmark::Shutdown();
    return 0;
}
