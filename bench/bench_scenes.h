#pragma once

#include <cstdint>
#include <string>

#include "scene/scene_tables.h"

// A scene as the two files describe it, and the tables the readers make of them.
struct GeneratedScene {
    std::string ObjectFile;  // "objekt.gra" text
    std::string LightFile;   // "svetlo.sve" text
    SceneTables Tables;
};

// sphereCount spheres spread over the 665 x 561 view in front of the eye
// plane, and three lights; the same seed gives the same scene on every machine.
// Every value is a short decimal in the files and the double that reading that
// decimal gives in the tables.
GeneratedScene GenerateScene(int32_t sphereCount, uint32_t seed);

// The scenes shipped in bench/: 60 and 1000 spheres.
constexpr int32_t kBenchSceneSizes[] = {60, 1000};
inline uint32_t BenchSceneSeed(int32_t sphereCount) {
    return uint32_t(sphereCount);
}
std::string BenchSceneDirectory(int32_t sphereCount);  // "spheres60", "spheres1000"

// The scene of examples/: two spheres and one white light.
SceneTables ExampleScene();
