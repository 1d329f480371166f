// Object hit tests and hierarchy nodes visited per primary ray: reference, exhaustive and
// accelerated. Built against a copy of the core that counts every Intersect call of a search;
// the searches of the normal build carry no counter.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_cases.h"
#include "tracer/pass/pixel.h"
#include "tracer/search_counters.h"

#ifndef RAYTRACING_COUNT_SEARCH_WORK
#error "count_bench needs the counting core"
#endif

namespace {

// Every fourth row and column of the full picture: the counts of the
// exhaustive 1000-sphere search stay quick to gather.
constexpr int32_t kSampleStep = 4;

void CountBench(benchmark::State& state, const BenchCase& bench, HitSearch search) {
    const Tracer tracer(*bench.Scene, 50, search);
    const int32_t hx = kFullWidth / 2, hy = kFullHeight / 2;
    int64_t rays = 0;
    ObjectTestCount = 0;
    NodeVisitCount = 0;
    for (auto _ : state) {
        for (int32_t y = -hy; y < hy; y += kSampleStep) {
            for (int32_t x = -hx; x < hx; x += kSampleStep) {
                benchmark::DoNotOptimize(RenderPixel(tracer, x, y, x + hx, y + hy));
                ++rays;
            }
        }
    }
    state.counters["tests_per_primary_ray"] = double(ObjectTestCount) / double(rays);
    state.counters["nodes_per_primary_ray"] = double(NodeVisitCount) / double(rays);
    state.counters["objects"] = bench.Scene->ObjectCount();
}

}  // namespace

int main(int argc, char** argv) {
    for (const BenchCase& bench : BenchCases()) {
        for (const HitSearch search :
             {HitSearch::Reference, HitSearch::Exhaustive, HitSearch::Accelerated}) {
            const std::string name = "ObjectTests/" + bench.Name + "/" + SearchName(search);
            benchmark::RegisterBenchmark(name.c_str(), CountBench, bench, search)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
