// Primary rays per second through the headless renderer: its parallel rows
// with every core, beside the same renderer on one thread.
#include <benchmark/benchmark.h>

#include <string>
#include <thread>

#include "bench_cases.h"
#include "render/parallel_render.h"

namespace {

// Each iteration renders a complete picture, so allocating and freeing the bitmap, and whatever
// RenderPicture sets up per call, count in the time.
void RenderBench(benchmark::State& state, const BenchCase& bench, int32_t threads) {
    for (auto _ : state) {
        const Bitmap picture = RenderPicture(*bench.Scene, 50, kFullWidth, kFullHeight, threads);
        benchmark::DoNotOptimize(&picture);
    }
    // For 665 x 561 that is 664 * 560 = 371840 rays per iteration, as PrimaryRays rounds both
    // sides down to even.
    state.SetItemsProcessed(state.iterations() * PrimaryRays(kFullWidth, kFullHeight));
    state.counters["threads"] = threads;
}

void RegisterAll() {
    // hardware_concurrency may return 0 when the number is unknown; one thread is then used.
    const int32_t cores = int32_t(std::max(1u, std::thread::hardware_concurrency()));
    for (const BenchCase& bench : BenchCases()) {
        for (int32_t threads : {1, cores}) {
            const std::string name = "Render/" + bench.Name + "/" +
                                     (threads == 1 ? "1-thread" : "all-threads") + "/665x561";
            // Rates must come from wall time: the default CPU time covers the main thread only and
            // would leave out work done on other threads.
            benchmark::RegisterBenchmark(name.c_str(), RenderBench, bench, threads)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)
                ->UseRealTime();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Has to precede RunSpecifiedBenchmarks, which runs only what is registered by then.
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
