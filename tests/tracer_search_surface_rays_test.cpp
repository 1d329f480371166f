// Rays that graze spheres, rays that leave their surfaces and rays straight
// down z: both searches agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "support/search_comparison.h"
#include "tracer/search/primary_ray_grid.h"
#include "tracer/search/sphere_search.h"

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

// Rays from points on, just inside and just outside the spheres of crowded
// and sparse scenes, away from the surface at every angle down to grazing and
// into it: a sphere the ray leaves is left untested, any other is found.
TEST(AcceleratedSearchLeavingRays, MatchExhaustiveSearch) {
    Random random(91);
    int hits = 0;
    for (int s = 0; s < 40; ++s) {
        const SceneTables scene = RandomScene(random, random.Integer(20, 300), s % 4 == 3);
        SearchComparison comparison(scene, random);
        for (int i = 0; i < 150; ++i) {
            const auto* sphere = dynamic_cast<const SPHERE*>(
                scene.Objects[random.Integer(0, scene.ObjectCount() - 1)].get());
            if (sphere == nullptr || sphere->GetRadius() == 0.0) continue;
            VECTOR_3D N{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
            Normalize(N);
            const double off = random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(3, 16));
            const double r = std::fabs(sphere->GetRadius());
            const VECTOR_3D P = Add(sphere->GetCenter(), Scale(r * (1 + off), N));
            VECTOR_3D across;
            Cross(N, RandomDirection(random), across);
            const double lean = random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(0, 12));
            comparison.Compare({P, Add(across, Scale(lean * (1 + r), N))});
        }
        hits += comparison.Hits;
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
    EXPECT_GT(hits, 1000);
}

// Moves the origin's x and y to a point on or next to the sphere's rim.
void MoveToRim(Random& random, const SPHERE& sphere, VECTOR_3D& origin) {
    const double nearness = std::pow(10.0, -random.Integer(0, 15));
    const double rim = std::fabs(sphere.GetRadius()) * (1 + random.Uniform(-1, 1) * nearness);
    origin.x = sphere.GetCenter().x + (random.Chance(0.5) ? rim : -rim);
    origin.y = sphere.GetCenter().y;
    if (random.Chance(0.5)) std::swap(origin.x, origin.y);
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
            if (sphere != nullptr && random.Chance(0.6)) MoveToRim(random, *sphere, origin);
            if (random.Chance(0.3)) origin.z = random.Uniform(-500, 1e5);
            if (random.Chance(0.2)) origin.z = std::round(origin.z);
            comparison.Compare({origin, {0, 0, -1}});
        }
        hits += comparison.Hits;
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
    EXPECT_GT(hits, 2000);
}

// Crowds of overlapping spheres as packed as the dense bench scene, where the
// grid's lists end below spheres that certainly cover their cells: rays down z
// from above every sphere, at whole and odd positions, along rims and from
// just above the highest front, and the rays that follow from their hits.
TEST(AcceleratedSearchDownZ, CrowdedScenesMatchExhaustiveSearch) {
    Random random(85);
    int hits = 0;
    for (int s = 0; s < 6; ++s) {
        SceneTables scene;
        double top = -INFINITY;
        const int count = random.Integer(1000, 2000);
        for (int i = 0; i < count; ++i) {
            const VECTOR_3D center{random.Coordinate(60), random.Coordinate(60),
                                   -random.Uniform(0, 600)};
            const double radius =
                random.Chance(0.3) ? double(random.Integer(1, 40)) : random.Uniform(0.5, 40);
            AddSphere(scene, center, random.Chance(0.2) ? -radius : radius);
            top = std::max(top, center.z + radius);
        }
        scene.Lights.push_back({{0, 0, 400}, {1, 1, 1}});  // straight above whole positions
        scene.Lights.push_back({random.Point(300), {1, 1, 1}});
        ASSERT_TRUE(PrimaryRayGrid(CulledSpheres(scene)).CutsBelowCover()) << "scene " << s;
        SearchComparison comparison(scene, random);
        for (int i = 0; i < 400; ++i) {
            VECTOR_3D origin{random.Coordinate(70), random.Coordinate(70), 300};
            const auto& sphere = static_cast<const SPHERE&>(
                *scene.Objects[random.Integer(0, scene.ObjectCount() - 1)]);
            if (random.Chance(0.3)) MoveToRim(random, sphere, origin);
            if (random.Chance(0.2)) origin.z = top + random.Uniform(0, 3);
            comparison.Compare({origin, {0, 0, -1}});
        }
        hits += comparison.Hits;
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
    EXPECT_GT(hits, 2000);
}

// Large spheres above a deep pile, near the grid's diagonal and off it: each certainly
// covers cells around its middle and cuts the pile from their lists, so rays
// just beside its rim, and across every cell, must still find the pile.
TEST(AcceleratedSearchDownZ, RaysBesideCoveringSpheresFindWhatLiesBelow) {
    Random random(87);
    SceneTables scene;
    for (int i = 0; i < 3000; ++i) {
        const VECTOR_3D center{random.Uniform(-100, 100), random.Uniform(-100, 100),
                               random.Uniform(-1200, -800)};
        AddSphere(scene, center, random.Uniform(5, 15));
    }
    const VECTOR_3D centers[] = {{-50, 30, -100}, {20, 0, -150}, {70, 10.5, -90}};
    const double radii[] = {30, 30.25, 17};
    for (int i = 0; i < 3; ++i) AddSphere(scene, centers[i], radii[i]);
    ASSERT_TRUE(PrimaryRayGrid(CulledSpheres(scene)).CutsBelowCover());
    SearchComparison comparison(scene, random);
    for (double y = -110; y <= 110; y += 1.7) {
        for (double x = -110; x <= 110; x += 1.3) comparison.Compare({{x, y, 300}, {0, 0, -1}}, 2);
    }
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3000; ++k) {
            const double angle = random.Uniform(0, 6.283185307179586);
            const double distance = radii[i] + random.Uniform(-0.5, 1.5);
            const VECTOR_3D origin{centers[i].x + distance * std::cos(angle),
                                   centers[i].y + distance * std::sin(angle), 300};
            comparison.Compare({origin, {0, 0, -1}}, 2);
        }
    }
    EXPECT_EQ(comparison.Mismatches, 0);
}

}  // namespace
