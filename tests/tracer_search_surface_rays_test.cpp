// Rays that graze spheres and rays straight down z: both searches agree.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "support/search_comparison.h"

namespace {

using namespace accel_support;

// Rays that graze a sphere where it touches its box, from far away, where
// rounding lets the hit test report hits just outside the sphere.
TEST(AcceleratedSearchGrazingRays, MatchExhaustiveSearch) {
    Random random(71);
    int hits = 0, misses = 0;
    for (int s = 0; s < 300; ++s) {
        SceneTables scene;
        const VECTOR_3D center = {random.Uniform(-100, 100), random.Uniform(-100, 100),
                                  random.Uniform(-300, 0)};
        const double radius =
            random.Chance(0.3) ? random.Uniform(1e-6, 1e-2) : random.Uniform(1, 80);
        AddSphere(scene, center, random.Chance(0.2) ? -radius : radius);
        SearchComparison comparison(scene, random);
        for (int i = 0; i < 100; ++i) {
            const double offset =
                radius * (1 + random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(6, 16)));
            const double distance = std::pow(10.0, random.Uniform(1, 6));
            const int axis = random.Integer(0, 2);
            VECTOR_3D side{0, 0, 0},
                along{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
            (axis == 0   ? side.x
             : axis == 1 ? side.y
                         : side.z) = random.Chance(0.5) ? offset : -offset;
            (axis == 0 ? along.x : axis == 1 ? along.y : along.z) = 0;
            const RAY ray{Add(Add(center, side), Scale(distance, along)), Scale(-1.0, along)};
            comparison.Compare(ray);
            (Search(Tracer(scene, 50, HitSearch::Exhaustive), ray).Hit ? hits : misses)++;
        }
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// Rays straight down z, as the pass casts them, from any height: through the
// middle of spheres, grazing their rims, beside them and off the scene.
TEST(AcceleratedSearchDownZ, MatchExhaustiveSearch) {
    Random random(81);
    int hits = 0;
    for (int s = 0; s < 60; ++s) {
        const SceneTables scene = RandomScene(random, random.Integer(1, 120), s % 4 == 3);
        SearchComparison comparison(scene, random);
        for (int i = 0; i < 200; ++i) {
            VECTOR_3D origin{random.Uniform(-400, 400), random.Uniform(-400, 400), 300};
            const auto* sphere = dynamic_cast<const SPHERE*>(
                scene.Objects[random.Integer(0, scene.ObjectCount() - 1)].get());
            if (sphere != nullptr && random.Chance(0.6)) {
                const double nearness = std::pow(10.0, -random.Integer(0, 15));
                const double rim =
                    std::fabs(sphere->GetRadius()) * (1 + random.Uniform(-1, 1) * nearness);
                origin.x = sphere->GetCenter().x + (random.Chance(0.5) ? rim : -rim);
                origin.y = sphere->GetCenter().y;
                if (random.Chance(0.5)) std::swap(origin.x, origin.y);
            }
            if (random.Chance(0.3)) origin.z = random.Uniform(-500, 1e5);
            if (random.Chance(0.2)) origin.z = std::round(origin.z);
            comparison.Compare({origin, {0, 0, -1}});
        }
        hits += comparison.Hits;
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
    EXPECT_GT(hits, 2000);
}

}  // namespace
