// Whole pictures with and without the sphere hierarchy: every byte the same
// for the scene of examples/, and a pass ended by a fault ends at the same
// pixel with the same error; the shipped bench scenes are the generated ones.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_scenes.h"
#include "bench/scale_scenes.h"
#include "objects/sphere.h"
#include "picture_comparison.h"
#include "scene/readers.h"
#include "tracer/pass/pixel.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AcceleratedPictures, ExampleSceneIsTheSame) {
    const SceneTables scene = ExampleScene();
    ExpectSamePictures(&scene, {}, 665, 561);
    ExpectSamePictures(nullptr, FilesIn(kSourceDir + "/examples"), 665, 561);
}

// A speck of radius 1e-320 whose normal overflows where the one ray through
// its centre meets it; the depth is picked where rounding makes that ray hit.
SceneTables SceneWithFaultingSpeck() {
    for (int k = 1; k < 200; ++k) {
        SceneTables scene = ExampleScene();
        auto speck = std::make_unique<SPHERE>();
        speck->SetCenter({5, 7, -50 - 0.1 * k});
        speck->SetRadius(1e-320);
        scene.Objects.push_back(std::move(speck));
        const Tracer tracer(scene, 50, HitSearch::Exhaustive);
        try {
            RenderPixel(tracer, 5, 7, 0, 0);
        } catch (const RenderError&) {
            return scene;
        }
    }
    ADD_FAILURE() << "no depth makes the speck fault";
    return {};
}

TEST(AcceleratedPictures, FaultEndsThePassAtTheSamePixel) {
    const SceneTables scene = SceneWithFaultingSpeck();
    ExpectSamePictures(&scene, {}, 64, 48);
    const PassOutcome outcome = Render(&scene, {}, HitSearch::Accelerated, 64, 48);
    EXPECT_EQ(outcome.Error, "Floating point overflow at 37,31");
}

TEST(BenchScenes, ShippedFilesAreTheGeneratedScenes) {
    for (const int32_t count : kBenchSceneSizes) {
        const GeneratedScene scene = GenerateScene(count, BenchSceneSeed(count));
        const std::string directory = kSourceDir + "/bench/" + BenchSceneDirectory(count);
        EXPECT_EQ(FileText(directory + "/objekt.gra"), scene.ObjectFile) << directory;
        EXPECT_EQ(FileText(directory + "/svetlo.sve"), scene.LightFile) << directory;
        EXPECT_EQ(scene.Tables.ObjectCount(), count);
        EXPECT_EQ(scene.Tables.LightCount(), 3);
    }
}

bool SameVector(const VECTOR_3D& a, const VECTOR_3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The bench writes the generated scenes to files and the tests take their
// tables: both must be the same scene.
TEST(BenchScenes, GeneratedFilesReadAsTheirTables) {
    const GeneratedScene scenes[] = {GenerateDenseScene(500, 1), GenerateManyLightScene(60, 30, 30),
                                     GenerateOverlappingScene(200, 2)};
    for (const GeneratedScene& scene : scenes) {
        std::istringstream objects(scene.ObjectFile), lights(scene.LightFile);
        int32_t objectCount = 0, lightCount = 0;
        const ObjectTable read = ReadObjects(objects, "objekt.gra", objectCount, {});
        const LightTable readLights = ReadLights(lights, "svetlo.sve", lightCount, {});
        ASSERT_EQ(objectCount, scene.Tables.ObjectCount());
        ASSERT_EQ(lightCount, scene.Tables.LightCount());
        for (int32_t i = 0; i < objectCount; ++i) {
            const auto& got = static_cast<const SPHERE&>(*read[std::size_t(i)]);
            const auto& made = static_cast<const SPHERE&>(*scene.Tables.Objects[std::size_t(i)]);
            EXPECT_TRUE(SameVector(got.GetCenter(), made.GetCenter())) << "sphere " << i;
            EXPECT_TRUE(SameVector(got.GetColor(), made.GetColor())) << "sphere " << i;
            EXPECT_EQ(got.GetRadius(), made.GetRadius()) << "sphere " << i;
        }
        for (int32_t i = 0; i < lightCount; ++i) {
            const LIGHT& got = readLights[std::size_t(i)];
            const LIGHT& made = scene.Tables.Lights[std::size_t(i)];
            EXPECT_TRUE(SameVector(got.Position, made.Position)) << "light " << i;
            EXPECT_TRUE(SameVector(got.Color, made.Color)) << "light " << i;
        }
    }
}

}  // namespace
