#include "bench_scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "objects/sphere.h"

namespace {

// A value given in hundredths: its decimal text and the double read from it.
struct Decimal {
    std::string Text;
    double Value;
};

Decimal Hundredths(int64_t hundredths) {
    const int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    return {text, std::strtod(text, nullptr)};
}

// Uniform in [low, high] (hundredths), independent of the library's distributions.
Decimal Uniform(std::mt19937& random, int64_t low, int64_t high) {
    return Hundredths(low + int64_t(random() % uint32_t(high - low + 1)));
}

std::string Triple(const char* key, const Decimal (&v)[3]) {
    return std::string(key) + " = (" + v[0].Text + " " + v[1].Text + " " + v[2].Text + ")\n";
}

VECTOR_3D Vector(const Decimal (&v)[3]) {
    return {v[0].Value, v[1].Value, v[2].Value};
}

// Half the picture, in hundredths, and the depth range in front of the eye plane.
constexpr int64_t kHalfWidth = 33000;
constexpr int64_t kHalfHeight = 28000;
constexpr int64_t kDeepest = -50000;

void AddSphere(GeneratedScene& scene, std::mt19937& random, double typicalRadius) {
    const int64_t radiusLow = std::llround(40 * typicalRadius);
    const int64_t radiusHigh = std::llround(140 * typicalRadius);
    const Decimal center[3] = {Uniform(random, -kHalfWidth, kHalfWidth),
                               Uniform(random, -kHalfHeight, kHalfHeight),
                               Uniform(random, kDeepest, 0)};
    const Decimal color[3] = {Uniform(random, 10, 100), Uniform(random, 10, 100),
                              Uniform(random, 10, 100)};
    const Decimal radius = Uniform(random, radiusLow, radiusHigh);
    scene.ObjectFile += "objekt = gula\n" + Triple("stred", center) + Triple("farba", color) +
                        "r = " + radius.Text + "\n$\n";
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(Vector(center));
    sphere->SetColor(Vector(color));
    sphere->SetRadius(radius.Value);
    scene.Tables.Objects.push_back(std::move(sphere));
}

void AddLight(GeneratedScene& scene, const Decimal (&position)[3], const Decimal (&color)[3]) {
    scene.LightFile += Triple("bod", position) + Triple("farba", color) + "$\n";
    scene.Tables.Lights.push_back({Vector(position), Vector(color)});
}

}  // namespace

GeneratedScene GenerateScene(int32_t sphereCount, uint32_t seed) {
    GeneratedScene scene;
    std::mt19937 random(seed);
    // About the same share of the picture covered whatever the count.
    const double typicalRadius = 50.0 * std::sqrt(60.0 / std::max(sphereCount, 1));
    scene.ObjectFile = std::to_string(sphereCount) + "\n";
    for (int32_t i = 0; i < sphereCount; ++i) AddSphere(scene, random, typicalRadius);

    scene.LightFile = "3\n";
    AddLight(scene, {Hundredths(-40000), Hundredths(-40000), Hundredths(50000)},
             {Hundredths(80), Hundredths(80), Hundredths(80)});
    AddLight(scene, {Hundredths(45000), Hundredths(-25000), Hundredths(40000)},
             {Hundredths(50), Hundredths(40), Hundredths(30)});
    AddLight(scene, {Hundredths(0), Hundredths(45000), Hundredths(30000)},
             {Hundredths(30), Hundredths(40), Hundredths(60)});
    return scene;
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
