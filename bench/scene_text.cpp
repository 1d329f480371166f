/*
 * Builds a scene twice over, as the text of its object and light files and as filled tables, from
 * the same decimal values. SpheresWithin writes the sphere count, draws the spheres one after
 * another from a single generator and then adds the fixed lights. Each added item extends text and
 * table together, so their order agrees.
 */
#include "scene_text.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "objects/sphere.h"

namespace {

std::string Triple(const char* key, const Decimal (&v)[3]) {
    return std::string(key) + " = (" + v[0].Text + " " + v[1].Text + " " + v[2].Text + ")\n";
}

VECTOR_3D Vector(const Decimal (&v)[3]) {
    return {v[0].Value, v[1].Value, v[2].Value};
}

}  // namespace

Decimal Hundredths(int64_t hundredths) {
    // The sign is printed apart, since -5 / 100 is 0 and would lose it: -5 becomes "-0.05".
    const int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "",
                  static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
    // Parsed from the text, not divided, so the value matches the digits written to the file.
    return {text, std::strtod(text, nullptr)};
}

Decimal Uniform(std::mt19937& random, int64_t low, int64_t high) {
    // The span high - low + 1 must lie between 1 and 2^32 - 1: -33000 to 33000 gives 66001 values.
    return Hundredths(low + int64_t(random() % uint32_t(high - low + 1)));
}

void AddSphere(GeneratedScene& scene, const Decimal (&center)[3], const Decimal (&color)[3],
               const Decimal& radius) {
    scene.ObjectFile += "objekt = gula\n" + Triple("stred", center) + Triple("farba", color) +
                        "r = " + radius.Text + "\n$\n";
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(Vector(center));
    sphere->SetColor(Vector(color));
    sphere->SetRadius(radius.Value);
    scene.Tables.Objects.push_back(std::move(sphere));
}

void AddSphereWithin(GeneratedScene& scene, std::mt19937& random, const SphereRange& range) {
    // Braced initialisers run left to right, which fixes the draw order x, y, z; as function
    // arguments the draws could come in any order.
    const Decimal center[3] = {Uniform(random, range.Low[0], range.High[0]),
                               Uniform(random, range.Low[1], range.High[1]),
                               Uniform(random, range.Low[2], range.High[2])};
    const Decimal color[3] = {Uniform(random, 10, 100), Uniform(random, 10, 100),
                              Uniform(random, 10, 100)};
    AddSphere(scene, center, color, Uniform(random, range.RadiusLow, range.RadiusHigh));
}

void AddLight(GeneratedScene& scene, const Decimal (&position)[3], const Decimal (&color)[3]) {
    scene.LightFile += Triple("bod", position) + Triple("farba", color) + "$\n";
    scene.Tables.Lights.push_back({Vector(position), Vector(color)});
}

void AddThreeLights(GeneratedScene& scene) {
    // Replaces the text but only appends to the table, so the scene must arrive without lights.
    scene.LightFile = "3\n";
    AddLight(scene, {Hundredths(-40000), Hundredths(-40000), Hundredths(50000)},
             {Hundredths(80), Hundredths(80), Hundredths(80)});
    AddLight(scene, {Hundredths(45000), Hundredths(-25000), Hundredths(40000)},
             {Hundredths(50), Hundredths(40), Hundredths(30)});
    AddLight(scene, {Hundredths(0), Hundredths(45000), Hundredths(30000)},
             {Hundredths(30), Hundredths(40), Hundredths(60)});
}

GeneratedScene SpheresWithin(int32_t sphereCount, uint32_t seed, const SphereRange& range) {
    GeneratedScene scene;
    std::mt19937 random(seed);
    scene.ObjectFile = std::to_string(sphereCount) + "\n";
    for (int32_t i = 0; i < sphereCount; ++i) AddSphereWithin(scene, random, range);
    AddThreeLights(scene);
    return scene;
}
