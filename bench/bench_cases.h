#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene_tables.h"
#include "tracer/tracer.h"

// The scenes every bench program measures, built once in memory exactly as
// the readers build them from the files in examples/ and bench/.
struct BenchCase {
    std::string Name;  // "example", "spheres60", "spheres1000"
    const SceneTables* Scene;
};

const std::vector<BenchCase>& BenchCases();

constexpr int32_t kFullWidth = 665;
constexpr int32_t kFullHeight = 561;
// The exhaustive search of 1000 spheres is measured on a third of each side.
constexpr int32_t kReducedWidth = 222;
constexpr int32_t kReducedHeight = 187;

// Rays a pass traces on a picture of that size: (width div 2) * 2 by (height div 2) * 2.
inline int64_t PrimaryRays(int32_t width, int32_t height) {
    return int64_t(width / 2 * 2) * (height / 2 * 2);
}

inline const char* SearchName(HitSearch search) {
    switch (search) {
        case HitSearch::Accelerated:
            return "accelerated";
        case HitSearch::Exhaustive:
            return "exhaustive";
        case HitSearch::Reference:
            break;
    }
    return "reference";
}
