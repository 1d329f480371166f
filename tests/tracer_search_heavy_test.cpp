// Whole pictures of the bench scenes with and without the sphere hierarchy.
#include <gtest/gtest.h>

#include "bench/bench_scenes.h"
#include "picture_comparison.h"

namespace {

// 60 spheres at full size, 1000 at a reduced size: in memory, and as read from
// the shipped files.
TEST(AcceleratedPicturesHeavy, BenchScenesAreTheSame) {
    for (const int32_t count : kBenchSceneSizes) {
        const bool full = count <= 60;
        const int32_t width = full ? 665 : 166, height = full ? 561 : 140;
        const GeneratedScene scene = GenerateScene(count, BenchSceneSeed(count));
        ExpectSamePictures(&scene.Tables, {}, width, height);
        ExpectSamePictures(nullptr, FilesIn(kSourceDir + "/bench/" + BenchSceneDirectory(count)),
                           width, height);
    }
}

}  // namespace
