/*
 * Builds larger seeded benchmark scenes: two of them only choose a box and a radius range in
 * hundredths for SpheresWithin, while the third keeps a generated scene's spheres and replaces its
 * lights.
 */
#include "scale_scenes.h"

#include <random>
#include <string>

#include "scene_text.h"

GeneratedScene GenerateDenseScene(int32_t sphereCount, uint32_t seed) {
    constexpr int64_t kDepthOf100000 = 200000;  // hundredths
    // Multiplies before dividing, so small counts keep their depth: 1000 spheres get 2000
    // hundredths, 20 units.
    const int64_t depth = kDepthOf100000 * sphereCount / 100000;
    return SpheresWithin(sphereCount, seed,
                         {{-33000, -28000, -depth}, {33000, 28000, 0}, 500, 4000});
}

GeneratedScene GenerateManyLightScene(int32_t sphereCount, int32_t lightCount, uint32_t seed) {
    GeneratedScene scene = GenerateScene(sphereCount, BenchSceneSeed(sphereCount));
    // Text and table are both reset, so AddLight refills them in step.
    scene.Tables.Lights.clear();
    scene.LightFile = std::to_string(lightCount) + "\n";
    std::mt19937 random(seed);
    for (int32_t i = 0; i < lightCount; ++i) {
        const Decimal position[3] = {Uniform(random, -60000, 60000), Uniform(random, -50000, 50000),
                                     Uniform(random, 10000, 60000)};
        const Decimal color[3] = {Uniform(random, 3, 10), Uniform(random, 3, 10),
                                  Uniform(random, 3, 10)};
        AddLight(scene, position, color);
    }
    return scene;
}

GeneratedScene GenerateOverlappingScene(int32_t sphereCount, uint32_t seed) {
    return SpheresWithin(sphereCount, seed,
                         {{-15000, -15000, -40000}, {15000, 15000, -10000}, 2000, 8000});
}
