// Random scenes, odd rays and crowded lights: both searches agree on every ray.
#include <gtest/gtest.h>

#include <string>

#include "support/search_comparison.h"

namespace {

using namespace accel_support;

struct SceneSet {
    const char* Name;
    uint64_t Seed;
    int Scenes;
    int MaxSpheres;
    bool Extremes;
};

void PrintTo(const SceneSet& set, std::ostream* out) {
    *out << set.Name;
}

class AcceleratedSearch : public ::testing::TestWithParam<SceneSet> {};

TEST_P(AcceleratedSearch, MatchesExhaustiveSearch) {
    const SceneSet& set = GetParam();
    Random random(set.Seed);
    int rays = 0, hits = 0;
    for (int s = 0; s < set.Scenes; ++s) {
        const SceneTables scene =
            RandomScene(random, random.Integer(1, set.MaxSpheres), set.Extremes);
        SearchComparison comparison(scene, random);
        CompareRandomRays(comparison, random, 30);
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
        rays += comparison.Rays;
        hits += comparison.Hits;
    }
    EXPECT_GT(hits, rays / 20) << "too few hits to follow rays from surfaces";
}

INSTANTIATE_TEST_SUITE_P(RandomScenes, AcceleratedSearch,
                         ::testing::Values(SceneSet{"Small", 11, 300, 12, false},
                                           SceneSet{"Medium", 12, 150, 80, false},
                                           SceneSet{"Large", 13, 6, 600, false},
                                           SceneSet{"Extremes", 14, 200, 40, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AcceleratedSearchOddRays, MatchExhaustiveSearch) {
    const RAY rays[] = {
        {{0, 0, 300}, {0, 0, 0}},  // no direction: 0 / 0 in every test
        {{0, 0, 300}, {kNaN, 0, -1}},
        {{0, 0, 300}, {1e-307, 0, -1}},   // a component too small to invert
        {{0, 0, 300}, {1e200, 0, -1}},    // a direction whose square overflows
        {{1e70, 0, 300}, {-1, 0, 0}},     // an origin beyond the culled range
        {{3e9, 0, 0}, {-1, 0, 0}},        // the far point's distance does not fit
        {{1e6, 1e6, 1e6}, {-1, -1, -1}},  // from the far point itself
        {{0, 0, 300}, {0, 0, -1e-40}},
        {{-1e9, 0, 0}, {1, 0, 0}},
    };
    Random random(21);
    for (int s = 0; s < 40; ++s) {
        const SceneTables scene = RandomScene(random, random.Integer(1, 30), s % 2 == 1);
        SearchComparison comparison(scene, random);
        for (const RAY& ray : rays) comparison.Compare(ray);
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
}

// Lights inside and between crowds of large overlapping spheres: the lists of
// the grid and the light maps overflow and give way to the hierarchy, or hold
// spheres around the light on every face.
TEST(AcceleratedSearchCrowded, MatchExhaustiveSearch) {
    Random random(91);
    for (int s = 0; s < 12; ++s) {
        SceneTables scene;
        const int count = random.Integer(10, 300);
        const double largest = s % 2 == 0 ? 400 : 60;
        for (int i = 0; i < count; ++i) {
            AddSphere(scene, random.Point(100), random.Uniform(1, largest));
        }
        for (int i = 0; i < 3; ++i) scene.Lights.push_back({random.Point(150), {1, 1, 1}});
        SearchComparison comparison(scene, random);
        CompareRandomRays(comparison, random, 100);
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
        EXPECT_GT(comparison.Hits, 50) << "scene " << s;
    }
}

}  // namespace
