/*
 * Sends the same ray through an exhaustive and an accelerated search of one scene and requires the
 * same hit flag, point, normal, index and floating-point faults. Random is passed by reference, so
 * scenes, rays and follow-up rays can share one seeded sequence; adding or removing a draw changes
 * whatever is drawn after it. CompareRandomRays supplies the starting rays, and Compare and
 * FollowFrom call each other to go on from the hits.
 */
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "objects/sphere.h"
#include "scene/scene_tables.h"
#include "tracer/accelerated_search.h"
#include "tracer/light_loop.h"
#include "tracer/tracer.h"

// The accelerated nearest-hit search against the exhaustive reference: random
// scenes built to provoke ties, touching and nested spheres and values near
// the limits, and a comparison that follows rays on from every surface hit.
namespace accel_support {

// Inexact and underflow are left out, so the two searches may round or underflow at different
// steps and still agree.
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Random {
  public:
    explicit Random(uint64_t seed) : Engine(seed) {}
    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(Engine);
    }
    int Integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Engine); }
    bool Chance(double p) { return Uniform(0, 1) < p; }
    // Both ends are included: a range of 60 gives one of the 121 whole numbers from -60 to 60 half
    // of the time.
    double Coordinate(double range) {  // whole numbers often, for exact ties
        return Chance(0.5) ? double(Integer(int(-range), int(range))) : Uniform(-range, range);
    }
    VECTOR_3D Point(double range) {
        // Braces evaluate from left to right, so x, y and z are drawn in that order; the arguments
        // of a function call would have no fixed order.
        return {Coordinate(range), Coordinate(range), Coordinate(range)};
    }

  private:
    std::mt19937_64 Engine;
};

inline void AddSphere(SceneTables& scene, const VECTOR_3D& center, double radius) {
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(center);
    sphere->SetRadius(radius);
    sphere->SetColor({0.9, 0.6, 0.3});
    scene.Objects.push_back(std::move(sphere));
}

// The cast checks nothing: the caller must know that the table is not empty and ends in a SPHERE.
inline const SPHERE& LastSphere(const SceneTables& scene) {
    return static_cast<const SPHERE&>(*scene.Objects.back());
}

// One more sphere of a random kind; many kinds relate it to the one before.
inline void AddRandomSphere(SceneTables& scene, Random& random, bool extremes) {
    // The empty test must come first, as back() needs an element. The type test keeps LastSphere
    // off the plain OBJECT_3D that kind 11 appends.
    const bool hasPrevious =
        !scene.Objects.empty() && typeid(*scene.Objects.back()) == typeid(SPHERE);
    // Kinds 1 to 3 build on the previous sphere; without one they fall through to the default
    // case, as 0, 4 and 5 do.
    const int kind = random.Integer(0, extremes ? 11 : 5);
    const double sign = random.Chance(0.2) ? -1.0 : 1.0;
    if (hasPrevious && kind <= 3 && kind >= 1) {
        const SPHERE& previous = LastSphere(scene);
        VECTOR_3D c = previous.GetCenter();
        const double r = std::fabs(previous.GetRadius());
        if (kind == 1) return AddSphere(scene, c, previous.GetRadius());  // duplicate
        if (kind == 2) return AddSphere(scene, c, sign * r * random.Uniform(0.1, 0.9));  // nested
        // The centres end up the sum of the radii apart: with r = 10 and r2 = 5 the new centre
        // lies 15 further along x, y or z. The absolute value in r keeps this true after a sphere
        // of negative radius.
        const double r2 = double(random.Integer(1, 40));  // touching along an axis
        (random.Chance(0.5) ? c.x : random.Chance(0.5) ? c.y : c.z) += r + r2;
        return AddSphere(scene, c, sign * r2);
    }
    const VECTOR_3D center = random.Point(150);
    switch (kind) {
        case 6:
            return AddSphere(scene, center, sign * 1e-3);
        case 7:
            return AddSphere(scene, center, sign * random.Uniform(1e4, 1e8));
        case 8:
            return AddSphere(scene, center, random.Chance(0.5) ? 0.0 : 1e-120);
        case 9:
            // The centre lies up to 1.5e9 away in x, so the sphere reaches x = 0 only if center.x
            // was within 50 of it; its surface is then almost flat on the scale of the other
            // spheres.
            return AddSphere(scene, {center.x * 1e7, center.y, center.z}, 5e8);
        case 10:
            return AddSphere(scene, center, random.Chance(0.5) ? 1e70 : 1e-7);
        case 11:
            scene.Objects.push_back(std::make_unique<OBJECT_3D>());
            return;
        default:
            return AddSphere(scene, center, sign * random.Coordinate(60));
    }
}

inline SceneTables RandomScene(Random& random, int sphereCount, bool extremes) {
    SceneTables scene;
    for (int i = 0; i < sphereCount; ++i) AddRandomSphere(scene, random, extremes);
    const int lights = random.Integer(0, 3);
    for (int i = 0; i < lights; ++i) scene.Lights.push_back({random.Point(500), {0.7, 0.8, 0.9}});
    return scene;
}

// Both searches start from these same odd values, so an output that only one of them writes shows
// up as a difference.
struct SearchResult {
    bool Hit = false;
    VECTOR_3D Point{-7, -7, -7};  // what a miss must leave: the far point, the rest untouched
    VECTOR_3D Normal{-8, -8, -8};
    int32_t Index = -9;
    int Faults = 0;
};

// Kept out of line so that floating-point work of the caller does not mix with the search between
// clearing and reading the flags, which stay set until cleared.
[[gnu::noinline]] inline SearchResult Search(const Tracer& tracer, const RAY& ray) {
    SearchResult result;
    std::feclearexcept(FE_ALL_EXCEPT);
    result.Hit = tracer.FindNearestHit(ray, result.Point, result.Normal, result.Index);
    result.Faults = std::fetestexcept(kFaultFlags);
    return result;
}

// A colour from Trace and the faults raised while it was traced.
struct TraceResult {
    VECTOR_3D Color;
    int Faults = 0;
};

[[gnu::noinline]] inline TraceResult TraceColor(const Tracer& tracer, const RAY& ray,
                                                int32_t depth) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const VECTOR_3D color = tracer.Trace(ray, depth);
    return {color, std::fetestexcept(kFaultFlags)};
}

// Stricter than ==: 0.0 and -0.0 differ, while NaNs of equal bits match. Comparing bytes needs a
// VECTOR_3D without padding.
inline bool SameBits(const VECTOR_3D& a, const VECTOR_3D& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool Same(const SearchResult& a, const SearchResult& b) {
    return a.Hit == b.Hit && SameBits(a.Point, b.Point) && SameBits(a.Normal, b.Normal) &&
           a.Index == b.Index && a.Faults == b.Faults;
}

inline std::string Describe(const RAY& ray) {
    std::ostringstream out;
    // 17 digits are enough to read each double back exactly, so a reported ray can be replayed.
    out.precision(17);
    out << "ray (" << ray.Origin.x << ", " << ray.Origin.y << ", " << ray.Origin.z << ") dir ("
        << ray.Direction.x << ", " << ray.Direction.y << ", " << ray.Direction.z << ")";
    return out.str();
}

// The length is left as it falls, so the searches also get directions that are not unit vectors.
// The special cases can combine: (0, 0, 1) may still be scaled to (0, 0, 1000).
inline VECTOR_3D RandomDirection(Random& random) {
    VECTOR_3D d{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    if (random.Chance(0.15)) d = {0, 0, random.Chance(0.5) ? 1.0 : -1.0};
    if (random.Chance(0.1)) d.x = 0;
    if (random.Chance(0.1)) d = Scale(random.Chance(0.5) ? 1e-3 : 1e3, d);
    return d;
}

// A unit vector of no preferred direction.
inline VECTOR_3D RandomUnitDirection(Random& random) {
    VECTOR_3D v{0, 0, 0};
    // Starting from zero makes the loop run at least once, and short vectors are drawn again so
    // that Normalize never gets one close to zero.
    while (TaxicabNorm(v) < 0.1)
        v = {random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    Normalize(v);
    return v;
}

// Compares both searches on rays, and from every hit follows the rays that
// start on surfaces: from the point itself, the reflected ray as Trace builds
// it, along the inward normal, and the shadow ray from each light.
class SearchComparison {
  public:
    // Scene and random are held by reference and must outlive this object. Both tracers get the
    // same exponent, so they differ only in the search.
    SearchComparison(const SceneTables& scene, Random& random)
        : Scene(scene),
          Generator(random),
          Exhaustive(scene, 50, HitSearch::Exhaustive),
          Accelerated(scene, 50),
          Direct(scene) {}

    void Compare(const RAY& ray, int generation = 0) {
        const SearchResult expected = Search(Exhaustive, ray);
        const SearchResult actual = Search(Accelerated, ray);
        ++Rays;
        // The count rises for each mismatch, but only the first five are printed, a limit shared
        // with CompareLeaving.
        if (!Same(expected, actual) && ++Mismatches <= 5) {
            ADD_FAILURE() << Describe(ray) << ": exhaustive index " << expected.Index << " hit "
                          << expected.Hit << " faults " << expected.Faults << ", accelerated index "
                          << actual.Index << " hit " << actual.Hit << " faults " << actual.Faults;
        }
        // The exhaustive result alone decides what is followed, so a wrong accelerated hit does
        // not change the later rays. Generations 0 and 1 are followed and 2 is only compared: with
        // three lights, one ray leads to at most 1 + 7 + 49 = 57 calls of Compare.
        if (expected.Hit && expected.Faults == 0 && generation < 2) {
            ++Hits;
            FollowFrom(ray, expected, generation + 1);
        }
    }

    // The accelerated search told that the ray leaves object leaving, which
    // may be wrong: the hit is the exhaustive one all the same.
    void CompareLeaving(const RAY& ray, int32_t leaving) {
        // The exhaustive search is not told about leaving, so its answer stays the measure
        // whatever index is passed.
        const SearchResult expected = Search(Exhaustive, ray);
        SearchResult actual;
        std::feclearexcept(FE_ALL_EXCEPT);
        actual.Hit =
            Direct.FindNearestHitLeaving(ray, leaving, actual.Point, actual.Normal, actual.Index);
        actual.Faults = std::fetestexcept(kFaultFlags);
        ++Rays;
        if (!Same(expected, actual) && ++Mismatches <= 5) {
            ADD_FAILURE() << Describe(ray) << " leaving " << leaving << ": exhaustive index "
                          << expected.Index << " hit " << expected.Hit << ", accelerated index "
                          << actual.Index << " hit " << actual.Hit;
        }
    }

    int Rays = 0;
    int Hits = 0;
    int Mismatches = 0;

  private:
    void FollowFrom(const RAY& ray, const SearchResult& hit, int generation) {
        const VECTOR_3D& P = hit.Point;
        const VECTOR_3D& N = hit.Normal;
        Compare({P, RandomDirection(Generator)}, generation);
        Compare({P, Scale(-1.0, N)}, generation);
        VECTOR_3D V = Scale(-1.0, ray.Direction);
        // The ray's direction may have any length, but the mirror formula below needs a unit V.
        Normalize(V);
        const double m = double(Dot(V, N));
        // Mirrors V about N as 2(V . N)N - V: for N = (0, 0, 1) and V = (0.6, 0, 0.8), m is 0.8
        // and R is (-0.6, 0, 0.8).
        const VECTOR_3D R = Subtract(Scale(double(2.0 * Extended(m)), N), V);
        Compare({P, R}, generation);
        Compare({Add(P, Scale(double(kEpsilon), R)), R}, generation);
        const RAY reflected = ReflectedRay(P, V, N);
        CompareLeaving(reflected, hit.Index);
        // Both ends can be drawn, so besides wrong objects this passes -1 and the object count,
        // which name no object.
        CompareLeaving(reflected, Generator.Integer(-1, Scene.ObjectCount()));
        CompareLeaving({P, RandomDirection(Generator)}, hit.Index);
        for (const LIGHT& light : Scene.Lights) {
            VECTOR_3D L = Subtract(light.Position, P);
            // A light exactly at the hit point gives no direction to normalize.
            if (double(Dot(L, L)) == 0.0) continue;
            Normalize(L);
            Compare({light.Position, Scale(-1.0, L)}, generation);
        }
    }

    const SceneTables& Scene;
    Random& Generator;
    const Tracer Exhaustive;
    const Tracer Accelerated;
    const AcceleratedSearch Direct;  // what the tracer's own calls do not reach
};

inline void CompareRandomRays(SearchComparison& comparison, Random& random, int count) {
    // Each round compares two starting rays: one straight down z from whole coordinates, which can
    // meet spheres at whole-number centres head on or at a tangent, and one from a random point in
    // a random direction.
    for (int i = 0; i < count; ++i) {
        const RAY primary{
            {double(random.Integer(-200, 200)), double(random.Integer(-200, 200)), 300},
            {0, 0, -1}};
        comparison.Compare(primary);
        comparison.Compare({random.Point(400), RandomDirection(random)});
    }
}

}  // namespace accel_support
