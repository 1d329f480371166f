#include "bench_scenes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "objects/sphere.h"
#include "scene_text.h"

namespace {

// Half the picture, in hundredths, and the depth range in front of the eye plane.
constexpr int64_t kHalfWidth = 33000;
constexpr int64_t kHalfHeight = 28000;
constexpr int64_t kDeepest = -50000;

}  // namespace

GeneratedScene GenerateScene(int32_t sphereCount, uint32_t seed) {
    // About the same share of the picture covered whatever the count.
    const double typicalRadius = 50.0 * std::sqrt(60.0 / std::max(sphereCount, 1));
    return SpheresWithin(sphereCount, seed,
                         {{-kHalfWidth, -kHalfHeight, kDeepest},
                          {kHalfWidth, kHalfHeight, 0},
                          std::llround(40 * typicalRadius),
                          std::llround(140 * typicalRadius)});
}

std::string BenchSceneDirectory(int32_t sphereCount) {
    return "spheres" + std::to_string(sphereCount);
}

SceneTables ExampleScene() {
    SceneTables scene;
    auto red = std::make_unique<SPHERE>();
    red->SetCenter({0, 0, -100});
    red->SetColor({1, 0, 0});
    red->SetRadius(60);
    auto blue = std::make_unique<SPHERE>();
    blue->SetColor({0.2, 0.5, 1});
    blue->SetCenter({150, -80, -250});
    blue->SetRadius(100);
    scene.Objects.push_back(std::move(red));
    scene.Objects.push_back(std::move(blue));
    scene.Lights.push_back({{-400, -400, 500}, {1, 1, 1}});
    return scene;
}
