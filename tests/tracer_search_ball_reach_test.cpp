// The quick test before a culled sphere's exact one: it leaves out only
// spheres whose hit the search could not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "support/search_comparison.h"
#include "tracer/fast_truncated_distance.h"
#include "tracer/light_loop.h"
#include "tracer/search/ball_reach.h"
#include "tracer/search/packed_sphere_tests.h"

namespace {

using namespace accel_support;

// Rays towards one sphere, each kind at the edge of one part of the bound.
enum class RayKind { FromAfar, Grazing, FromTheSurface, FromInside };

VECTOR_3D UnitOffset(Random& random) {
    VECTOR_3D d{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    Normalize(d);
    return d;
}

std::unique_ptr<SPHERE> Sphere(const VECTOR_3D& center, double radius) {
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(center);
    sphere->SetRadius(radius);
    return sphere;
}

// A point of the sphere's surface as rounding leaves it, on or just off it.
VECTOR_3D SurfacePoint(Random& random, const SPHERE& sphere) {
    return Add(sphere.GetCenter(), Scale(std::fabs(sphere.GetRadius()), UnitOffset(random)));
}

RAY RandomRay(Random& random, const SPHERE& sphere, RayKind kind) {
    const VECTOR_3D& c = sphere.GetCenter();
    const double r = std::fabs(sphere.GetRadius());
    const VECTOR_3D d = RandomDirection(random);
    switch (kind) {
        case RayKind::FromAfar: {
            const VECTOR_3D target = Add(c, Scale(r * random.Uniform(0, 1), UnitOffset(random)));
            const double distance = r * std::pow(10.0, random.Uniform(0, 4));
            return {Subtract(target, Scale(distance, d)), d};
        }
        case RayKind::Grazing: {
            // Offset from the centre by the radius, across the direction.
            VECTOR_3D across;
            Cross(d, UnitOffset(random), across);
            Normalize(across);
            const double nearness =
                1 + random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(5, 16));
            const VECTOR_3D rim = Add(c, Scale(r * nearness, across));
            return {Subtract(rim, Scale(r * std::pow(10.0, random.Uniform(0, 3)), d)), d};
        }
        case RayKind::FromTheSurface:
            return {SurfacePoint(random, sphere), d};
        case RayKind::FromInside:
            return {Add(c, Scale(r * random.Uniform(0, 0.99), UnitOffset(random))), d};
    }
    return {c, d};
}

// Every hit the exact test reports must be let through at its own truncated
// distance as the best (a tie the lower index may win) and above it; below
// it the quick test may leave the sphere out, and mostly does.
TEST(BallReach, LetsThroughEveryHitTheSearchCouldTake) {
    Random random(301);
    int checked = 0, checkedBelow = 0, skippedBelow = 0;
    for (const RayKind kind :
         {RayKind::FromAfar, RayKind::Grazing, RayKind::FromTheSurface, RayKind::FromInside}) {
        for (int i = 0; i < 20000; ++i) {
            const double radius = std::pow(10.0, random.Uniform(-3, 3));
            const auto sphere = Sphere(random.Point(random.Chance(0.5) ? 100 : 1e4), radius);
            const RAY ray = RandomRay(random, *sphere, kind);
            CullingRay prepared;
            if (!PrepareCullingRay(ray, prepared)) continue;
            const VECTOR_3D& c = sphere->GetCenter();
            const double center[3] = {c.x, c.y, c.z};
            const double reach = SphereBoxHalfExtent(*sphere);
            VECTOR_3D point;
            if (!sphere->IntersectPoint(ray, point)) continue;
            ASSERT_TRUE(LineMayHit(center, reach, prepared));
            const int64_t distance = FastTruncatedDistance(ray.Origin, point);
            if (distance == kUnfitDistance) continue;  // never taken
            for (const int64_t best : {distance, distance + 1, distance + 1000}) {
                EXPECT_TRUE(MayBeatBest(center, reach, prepared, best))
                    << "kind " << int(kind) << " ray " << i << " best " << best;
            }
            ++checked;
            if (distance < 4) continue;
            ++checkedBelow;
            if (!MayBeatBest(center, reach, prepared, distance - 4)) ++skippedBelow;
        }
    }
    EXPECT_GT(checked, 40000);
    EXPECT_GT(skippedBelow, checkedBelow / 2) << "the cases lie too far from the bound's edge";
}

// Rays that leave a sphere, or pass it by behind their origin, and rays that
// meet it far beyond the best: no exact test needed; one that starts within
// the sphere's margin must be tested, as rounding may report a hit at its start.
TEST(BallReach, LeavesOutOnlySpheresBehindOrBeyond) {
    const auto sphere = Sphere({0, 0, -100}, 10);
    const double center[3] = {0, 0, -100};
    const double reach = SphereBoxHalfExtent(*sphere);
    struct Case {
        RAY Ray;
        int64_t Best;
        bool MayBeat;
    } cases[] = {
        {{{0, 0, -89}, {0, 0, 1}}, 1000, false},  // leaving it, just off its surface
        {{{0, 0, -90}, {0, 0, 1}}, 1000, true},   // leaving it from its surface
        {{{0, 0, -80}, {0, 0, -1}}, 1000, true},  // meeting it at 10
        {{{0, 0, -80}, {0, 0, -1}}, 10, true},    // a tie at 10 may be taken
        {{{0, 0, -80}, {0, 0, -1}}, 5, false},    // beyond a best of 5
        {{{0, 0, -80}, {0, 0, -2}}, 5, false},    // the same, at twice the speed
        {{{0, 9, 0}, {0, 0, -1}}, 95, true},      // near the rim: enters at 100 - 4.4
        {{{0, 9, 0}, {0, 0, -1}}, 90, false},
        {{{0, 0, -100}, {1, 0, 0}}, 0, true},  // from the centre, the hit at 10
    };
    for (const Case& c : cases) {
        CullingRay prepared;
        ASSERT_TRUE(PrepareCullingRay(c.Ray, prepared));
        EXPECT_EQ(MayBeatBest(center, reach, prepared, c.Best), c.MayBeat)
            << c.Ray.Origin.z << " " << c.Ray.Direction.z << " best " << c.Best;
    }
}

// The tests of two spheres at once answer, lane by lane, as one at a time:
// each random sphere and ray of every kind, at bests around the edge of the
// bound, with the sphere in either lane beside the previous one.
TEST(BallReach, TwoSpheresAtOnceAnswerAsOneAtATime) {
    Random random(311);
    double previous[4] = {0, 0, -100, 10};  // x, y, z, reach
    int differing = 0, passedBoth = 0, checked = 0;
    for (int i = 0; i < 80000; ++i) {
        const double radius = std::pow(10.0, random.Uniform(-3, 3));
        const auto sphere = Sphere(random.Point(random.Chance(0.5) ? 100 : 1e4), radius);
        const RAY ray = RandomRay(random, *sphere, RayKind(i % 4));
        CullingRay prepared;
        if (!PrepareCullingRay(ray, prepared)) continue;
        const VECTOR_3D& c = sphere->GetCenter();
        const double own[4] = {c.x, c.y, c.z, SphereBoxHalfExtent(*sphere)};
        VECTOR_3D point;
        const int64_t hitAt = sphere->IntersectPoint(ray, point)
                                  ? FastTruncatedDistance(ray.Origin, point)
                                  : int64_t(random.Integer(0, 100000));
        if (hitAt == kUnfitDistance) continue;
        const PackedLineRay packed(prepared);
        using Lanes = std::array<const double*, 2>;
        for (const Lanes& lanes : {Lanes{own, previous}, Lanes{previous, own}}) {
            const auto pair = [&](int k) { return _mm_set_pd(lanes[1][k], lanes[0][k]); };
            int lines = 0, may[3] = {0, 0, 0};
            for (int lane = 0; lane < 2; ++lane) {
                const double center[3] = {lanes[lane][0], lanes[lane][1], lanes[lane][2]};
                lines |= int(LineMayHit(center, lanes[lane][3], prepared)) << lane;
                for (int b = 0; b < 3; ++b) {
                    const int64_t best = std::max<int64_t>(0, hitAt - 4 + 4 * b);
                    may[b] |= int(MayBeatBest(center, lanes[lane][3], prepared, best)) << lane;
                }
            }
            differing += LinesMayHit(pair(0), pair(1), pair(2), pair(3), packed) != lines;
            for (int b = 0; b < 3; ++b) {
                const int64_t best = std::max<int64_t>(0, hitAt - 4 + 4 * b);
                differing += MayBeatBestPair(pair(0), pair(1), pair(2), pair(3), packed, prepared,
                                             best) != may[b];
                passedBoth += (may[b] & lines) == 3;
            }
            ++checked;
        }
        std::copy(own, own + 4, previous);
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(checked, 100000);
    EXPECT_GT(passedBoth, 1000) << "the pairs should often pass in both lanes";
}

// The reflected ray as the tracer builds it from a point of the sphere seen
// along a random direction: it leaves the sphere, just off its surface.
RAY ReflectedFrom(Random& random, const SPHERE& sphere) {
    const VECTOR_3D P = SurfacePoint(random, sphere);
    const VECTOR_3D N = sphere.NormalAt(P);
    VECTOR_3D V = UnitOffset(random);
    if (double(Dot(V, N)) < 0.0) V = Scale(-1.0, V);
    return ReflectedRay(P, V, N);
}

// Wherever the leaving test says so, the exact test reports no hit; and it
// says so for nearly every reflected ray, the rays it is for.
TEST(LeavingSphere, OnlyWhereTheExactTestReportsNoHit) {
    Random random(307);
    int reflected = 0, reflectedLeft = 0, left = 0;
    for (int kind = 0; kind < 5; ++kind) {
        for (int i = 0; i < 20000; ++i) {
            const double radius = std::pow(10.0, random.Uniform(-3, 3));
            // A negative radius turns the normal, and so the reflected ray, inwards.
            const double sign = kind != 4 && random.Chance(0.2) ? -1.0 : 1.0;
            const auto sphere = Sphere(random.Point(random.Chance(0.5) ? 100 : 1e4), sign * radius);
            const RAY ray = kind == 4 ? ReflectedFrom(random, *sphere)
                                      : RandomRay(random, *sphere, RayKind(kind));
            CullingRay prepared;
            if (!PrepareCullingRay(ray, prepared)) continue;
            const VECTOR_3D& c = sphere->GetCenter();
            const double center[3] = {c.x, c.y, c.z};
            const bool leaves = LeavesSphere(center, sphere->GetRadius(), prepared);
            VECTOR_3D point;
            if (leaves) {
                ++left;
                EXPECT_FALSE(sphere->IntersectPoint(ray, point)) << "kind " << kind << " ray " << i;
            }
            if (kind == 4) ++reflected, reflectedLeft += leaves;
        }
    }
    EXPECT_GT(reflectedLeft, reflected * 99 / 100);
    EXPECT_GT(left, reflectedLeft);
}

// Cases at each edge of the leaving test: the origin outside and the centre
// behind it, and each of the two just not so.
TEST(LeavingSphere, NeedsTheOriginOutsideAndTheCentreBehind) {
    const double center[3] = {0, 0, -100};
    const double above = -90 + 1e-6;  // just off the top, as a reflected ray starts
    struct Case {
        RAY Ray;
        double Radius;
        bool Leaves;
    } cases[] = {
        {{{0, 0, above}, {0, 0, 1}}, 10, true},                 // straight away
        {{{0, 0, above}, {1, 0, 0.01}}, 10, true},              // away at a low angle
        {{{0, 0, above}, {0, 0, 1}}, -10, true},                // a negative radius alike
        {{{0, 0, above}, {1, 0, 0}}, 10, false},                // along the tangent plane
        {{{0, 0, above}, {1, 0, -0.01}}, 10, false},            // back into the sphere
        {{{0, 0, -90}, {0, 0, 1}}, 10, false},                  // from the surface itself
        {{{0, 0, -90 - 1e-6}, {0, 0, 1}}, 10, false},           // from just inside
        {{{0, 0, -100 + 5e-4}, {0, 0, 1}}, 1e-3, false},        // within a tiny sphere
        {{{0, 0, -100 + 2e-3}, {0, 0, 1}}, 1e-3, true},         // and beyond it
        {{{0, 0, -100 + 1e4 + 1}, {0, 0, 1}}, 1e4, true},       // a huge sphere, just off it
        {{{0, 0, -100 + 1e4 + 1e-11}, {0, 0, 1}}, 1e4, false},  // closer than its rounding
    };
    for (const Case& c : cases) {
        CullingRay prepared;
        ASSERT_TRUE(PrepareCullingRay(c.Ray, prepared));
        EXPECT_EQ(LeavesSphere(center, c.Radius, prepared), c.Leaves)
            << c.Ray.Origin.z << " dir (" << c.Ray.Direction.x << ", " << c.Ray.Direction.z
            << ") radius " << c.Radius;
    }
}

}  // namespace
