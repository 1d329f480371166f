/*
 * Turns a scene into files on disk and hands back settings that point to them, so a render can be
 * tested from file to picture. The TempDir given to WriteSceneFiles has to outlive the use of
 * those settings, because the directory goes when the object does. SixtySpheres gives a scene that
 * repeats from run to run, and the whole-file functions move bytes unchanged.
 */
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/options.h"
#include "render/parallel_render.h"
#include "scene/readers.h"
#include "scene_builders.h"

// Scratch directories, whole-file reads and writes, and the sixty-sphere
// scene written to scene files, shared by the renderer's tests.
constexpr uint32_t kBackgroundPixel = 0x4C4C4C;  // 0.3 -> 76
// One level above the background in each channel, so comparisons must be exact to tell the two
// greys apart.
constexpr uint32_t kGreyPixel = 0x4D4D4D;        // the start-up (77, 77, 77)
constexpr uint32_t kWhitePixel = 0xFFFFFF;

// A fresh directory, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        // mkdtemp replaces the six X in place, so it needs a writable string that ends in them.
        std::string pattern = (base / "render-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        Path = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(Path); }
    std::string operator/(const std::string& name) const { return (Path / name).string(); }
    std::filesystem::path Path;
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, not an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    return {text.begin(), text.end()};
}

inline void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sixty spheres in view and three lights, the same for every run.
inline SceneTables SixtySpheres() {
    std::mt19937 random(20261222);
    // Scaled by hand from the generator's raw output, whose sequence for a given seed the C++
    // standard fixes; the results of its distributions are left to the library.
    auto uniform = [&](double low, double high) {
        return low + (high - low) * double(random()) / double(std::mt19937::max());
    };
    SceneTables scene;
    for (int i = 0; i < 60; ++i) {
        AddSphere(scene, {uniform(-320, 320), uniform(-270, 270), uniform(-400, -40)},
                  uniform(15, 70), {uniform(0.1, 1), uniform(0.1, 1), uniform(0.1, 1)});
    }
    AddLight(scene, {-400, -400, 500}, {0.8, 0.8, 0.8});
    AddLight(scene, {500, -200, 300}, {0.5, 0.4, 0.3});
    AddLight(scene, {0, 450, 100}, {0.3, 0.3, 0.6});
    return scene;
}

// Writes a scene in the two file formats, every double exactly.
inline RenderPassSettings WriteSceneFiles(const SceneTables& scene, const TempDir& dir) {
    auto triple = [](const char* key, const VECTOR_3D& v) {
        char line[160];
        // 17 significant digits bring a double back unchanged. The decimal point follows the
        // current locale, so the process must be in one that uses a point.
        std::snprintf(line, sizeof line, "%s = (%.17g %.17g %.17g)\n", key, v.x, v.y, v.z);
        return std::string(line);
    };
    std::string objects = std::to_string(scene.ObjectCount()) + "\n";
    for (const auto& object : scene.Objects) {
        // Throws std::bad_cast for an entry that is not a sphere.
        const auto& sphere = dynamic_cast<const SPHERE&>(*object);
        char radius[64];
        std::snprintf(radius, sizeof radius, "r = %.17g\n", sphere.GetRadius());
        objects += "objekt = gula\n" + triple("stred", sphere.GetCenter()) +
                   triple("farba", sphere.GetColor()) + radius + "$\n";
    }
    std::string lights = std::to_string(scene.LightCount()) + "\n";
    for (const LIGHT& light : scene.Lights) {
        lights += triple("bod", light.Position) + triple("farba", light.Color) + "$\n";
    }
    RenderPassSettings settings;
    settings.ObjectFile = dir / "objekt.gra";
    settings.LightFile = dir / "svetlo.sve";
    WriteWholeFile(settings.ObjectFile, objects);
    WriteWholeFile(settings.LightFile, lights);
    return settings;
}

inline std::vector<int32_t> ThreadCounts() {
    return {1, 2, 7, DefaultThreadCount(), 64};
}
