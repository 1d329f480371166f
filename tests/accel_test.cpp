// The accelerated nearest-hit search against the exhaustive reference: the
// same point, normal, index, result and floating-point faults for every ray,
// and the same Trace colours, over many random scenes built to provoke ties,
// touching and nested spheres, rays on surfaces and values near the limits.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "objects/sphere.h"
#include "scene/scene_tables.h"
#include "tracer/fast_truncated_distance.h"
#include "tracer/float_faults.h"
#include "tracer/hit_accelerator.h"
#include "tracer/tracer.h"

namespace {

// Inexact and underflow are left out: ordinary rounding raises inexact almost everywhere, so it
// would tell nothing about a search.
constexpr int kFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One seeded engine supplies every draw of a test, so the scenes and rays depend on the order and
// number of calls. Adding a draw anywhere changes all that follows it in the same test.
class Random {
public:
    explicit Random(uint64_t seed) : Engine(seed) {}
    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(Engine);
    }
    int Integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(Engine); }
    // Uniform excludes its upper end, so a probability of 0 gives false for every draw.
    bool Chance(double p) { return Uniform(0, 1) < p; }
    // Integer includes both ends: Coordinate(60) is a whole number from -60 to 60 half of the
    // time, zero among them, and a fraction in the same range otherwise.
    double Coordinate(double range) {  // whole numbers often, for exact ties
        return Chance(0.5) ? double(Integer(int(-range), int(range))) : Uniform(-range, range);
    }
    VECTOR_3D Point(double range) {
        return {Coordinate(range), Coordinate(range), Coordinate(range)};
    }

private:
    std::mt19937_64 Engine;
};

// All spheres get the same colour, so a wrong index alone need not show in a traced colour. The
// search comparison checks the index itself.
void AddSphere(SceneTables& scene, const VECTOR_3D& center, double radius) {
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(center);
    sphere->SetRadius(radius);
    sphere->SetColor({0.9, 0.6, 0.3});
    scene.Objects.push_back(std::move(sphere));
}

// The cast is unchecked: the caller must know that the table is not empty and that its last object
// is a SPHERE.
const SPHERE& LastSphere(const SceneTables& scene) {
    return static_cast<const SPHERE&>(*scene.Objects.back());
}

// One more sphere of a random kind; many kinds relate it to the one before.
void AddRandomSphere(SceneTables& scene, Random& random, bool extremes) {
    // The empty test must come first, since back() on an empty table is undefined. The exact type
    // test keeps LastSphere from casting the plain OBJECT_3D that kind 11 adds.
    const bool hasPrevious =
        !scene.Objects.empty() && typeid(*scene.Objects.back()) == typeid(SPHERE);
    // Kinds 1 to 3 build on the previous sphere; without one they fall through to the default
    // case, as kinds 0, 4 and 5 do. Kinds 6 to 11 are drawn for extreme scenes.
    const int kind = random.Integer(0, extremes ? 11 : 5);
    const double sign = random.Chance(0.2) ? -1.0 : 1.0;
    if (hasPrevious && kind <= 3 && kind >= 1) {
        const SPHERE& previous = LastSphere(scene);
        // A copy, because the touching case shifts it and the previous sphere must stay where it
        // is.
        VECTOR_3D c = previous.GetCenter();
        // Radii may be negative, and a distance between centres needs the magnitude.
        const double r = std::fabs(previous.GetRadius());
        if (kind == 1) return AddSphere(scene, c, previous.GetRadius());  // duplicate
        if (kind == 2) return AddSphere(scene, c, sign * r * random.Uniform(0.1, 0.9));  // nested
        // The centre moves by the sum of both radii, so the spheres meet from outside in one
        // point: radii 10 and 4 put the centres 14 apart. The axis is x half of the time, y or z a
        // quarter each.
        const double r2 = double(random.Integer(1, 40));  // touching along an axis
        (random.Chance(0.5) ? c.x : random.Chance(0.5) ? c.y : c.z) += r + r2;
        return AddSphere(scene, c, sign * r2);
    }
    const VECTOR_3D center = random.Point(150);
    switch (kind) {
        case 6:
            return AddSphere(scene, center, sign * 1e-3);
        case 7:
            // Centres lie within 150 on each axis, so even a radius of 1e4 encloses the origins
            // that CompareRandomRays draws, and those rays start inside.
            return AddSphere(scene, center, sign * random.Uniform(1e4, 1e8));
        case 8:
            return AddSphere(scene, center, random.Chance(0.5) ? 0.0 : 1e-120);
        case 9:
            // The centre reaches 1.5e9 along x and the far side 2e9, just below the 32-bit limit
            // of 2147483647.
            return AddSphere(scene, {center.x * 1e7, center.y, center.z}, 5e8);
        case 10:
            return AddSphere(scene, center, random.Chance(0.5) ? 1e70 : 1e-7);
        case 11:
            scene.Objects.push_back(std::make_unique<OBJECT_3D>());
            return;
        default:
            // The radius may come out as zero or negative here whatever the sign, because
            // Coordinate covers both sides of zero.
            return AddSphere(scene, center, sign * random.Coordinate(60));
    }
}

SceneTables RandomScene(Random& random, int sphereCount, bool extremes) {
    SceneTables scene;
    for (int i = 0; i < sphereCount; ++i) AddRandomSphere(scene, random, extremes);
    const int lights = random.Integer(0, 3);
    for (int i = 0; i < lights; ++i) scene.Lights.push_back({random.Point(500), {0.7, 0.8, 0.9}});
    return scene;
}

// The odd starting values expose a field that one search writes and the other leaves alone, on a
// miss as well as on a hit.
struct SearchResult {
    bool Hit = false;
    VECTOR_3D Point{-7, -7, -7};  // what a miss must leave: the far point, the rest untouched
    VECTOR_3D Normal{-8, -8, -8};
    int32_t Index = -9;
    int Faults = 0;
};

// Staying out of line keeps the caller's own arithmetic from being moved in between clearing the
// flags and reading them.
[[gnu::noinline]] SearchResult Search(const Tracer& tracer, const RAY& ray) {
    SearchResult result;
    // The flags are sticky: without clearing, a fault from an earlier ray would be counted for
    // this one.
    std::feclearexcept(FE_ALL_EXCEPT);
    result.Hit = tracer.FindNearestHit(ray, result.Point, result.Normal, result.Index);
    result.Faults = std::fetestexcept(kFaultFlags);
    return result;
}

// Bits are stricter than ==: 0.0 and -0.0 differ here, while a NaN matches a NaN with the same
// bits, so results that are not numbers can be compared too.
bool SameBits(const VECTOR_3D& a, const VECTOR_3D& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool Same(const SearchResult& a, const SearchResult& b) {
    return a.Hit == b.Hit && SameBits(a.Point, b.Point) && SameBits(a.Normal, b.Normal) &&
           a.Index == b.Index && a.Faults == b.Faults;
}

std::string Describe(const RAY& ray) {
    std::ostringstream out;
    // Seventeen significant digits identify a double exactly, so a printed finite ray can be typed
    // back in to repeat a failure.
    out.precision(17);
    out << "ray (" << ray.Origin.x << ", " << ray.Origin.y << ", " << ray.Origin.z << ") dir ("
        << ray.Direction.x << ", " << ray.Direction.y << ", " << ray.Direction.z << ")";
    return out.str();
}

// Directions are mostly not of unit length. Some run exactly along z or have x exactly 0, where a
// division by a component meets zero, and some are a thousand times longer or shorter.
VECTOR_3D RandomDirection(Random& random) {
    VECTOR_3D d{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)};
    if (random.Chance(0.15)) d = {0, 0, random.Chance(0.5) ? 1.0 : -1.0};
    if (random.Chance(0.1)) d.x = 0;
    if (random.Chance(0.1)) d = Scale(random.Chance(0.5) ? 1e-3 : 1e3, d);
    return d;
}

// Compares both searches on rays, and from every hit follows the rays that
// start on surfaces: from the point itself, the reflected ray as Trace builds
// it, along the inward normal, and the shadow ray from each light.
class SearchComparison {
public:
    // Scene and Random are kept by reference and must outlive the comparison. The two tracers
    // differ in the search they use; the 50 is the exponent that the Trace test varies.
    SearchComparison(const SceneTables& scene, Random& random)
        : Scene(scene),
          Generator(random),
          Exhaustive(scene, 50, HitSearch::Exhaustive),
          Accelerated(scene, 50) {}

    // Calls itself through FollowFrom: a caller's ray is generation 0 and hits are followed until
    // generation 2. With three lights each hit gives 4 + 3 new rays, so one ray leads to at most 1
    // + 7 + 49 = 57 comparisons.
    void Compare(const RAY& ray, int generation = 0) {
        const SearchResult expected = Search(Exhaustive, ray);
        const SearchResult actual = Search(Accelerated, ray);
        ++Rays;
        // The count goes up for every mismatch, since && reaches it when the results differ, but
        // the first five alone are printed. Callers therefore check Mismatches themselves.
        if (!Same(expected, actual) && ++Mismatches <= 5) {
            ADD_FAILURE() << Describe(ray) << ": exhaustive index " << expected.Index << " hit "
                          << expected.Hit << " faults " << expected.Faults << ", accelerated index "
                          << actual.Index << " hit " << actual.Hit << " faults " << actual.Faults;
        }
        // Rays are followed from the exhaustive result, so a wrong accelerated hit does not steer
        // later rays. A result with faults may hold values that are not numbers and is not
        // followed.
        if (expected.Hit && expected.Faults == 0 && generation < 2) {
            ++Hits;
            FollowFrom(ray, expected, generation + 1);
        }
    }

    int Rays = 0;
    // Counts the hits that were followed, so hits of generation 2 and hits with faults are
    // missing, whereas Rays counts every comparison.
    int Hits = 0;
    int Mismatches = 0;

private:
    // V points back along the ray and R = 2(V.N)N - V mirrors it about the normal. A ray straight
    // down, (0, 0, -1), on a normal (0, 0, 1) gives V = (0, 0, 1), V.N = 1 and R = (0, 0, 1),
    // straight back up.
    void FollowFrom(const RAY& ray, const SearchResult& hit, int generation) {
        const VECTOR_3D& P = hit.Point;
        const VECTOR_3D& N = hit.Normal;
        Compare({P, RandomDirection(Generator)}, generation);
        Compare({P, Scale(-1.0, N)}, generation);
        VECTOR_3D V = Scale(-1.0, ray.Direction);
        Normalize(V);
        const double m = double(Dot(V, N));
        const VECTOR_3D R = Subtract(Scale(double(2.0 * Extended(m)), N), V);
        Compare({P, R}, generation);
        // The same reflected ray as above, but started a small step off the surface; the two
        // starts can differ in whether the sphere just hit is found again.
        Compare({Add(P, Scale(double(kEpsilon), R)), R}, generation);
        for (const LIGHT& light : Scene.Lights) {
            VECTOR_3D L = Subtract(light.Position, P);
            // A light exactly at the hit point gives a vector of length zero, which has no
            // direction to normalize.
            if (double(Dot(L, L)) == 0.0) continue;
            Normalize(L);
            Compare({light.Position, Scale(-1.0, L)}, generation);
        }
    }

    const SceneTables& Scene;
    // Shared with the code that makes the scenes: the number of hits decides how many draws
    // FollowFrom takes, and so which scenes come next.
    Random& Generator;
    const Tracer Exhaustive;
    const Tracer Accelerated;
};

// Compares two rays per step. The first falls straight down from z = 300 at whole x and y, which
// often meets the whole-number centres and touching points exactly; the second has a random origin
// and direction.
void CompareRandomRays(SearchComparison& comparison, Random& random, int count) {
    for (int i = 0; i < count; ++i) {
        const RAY primary{
            {double(random.Integer(-200, 200)), double(random.Integer(-200, 200)), 300},
            {0, 0, -1}};
        comparison.Compare(primary);
        comparison.Compare({random.Point(400), RandomDirection(random)});
    }
}

struct SceneSet {
    const char* Name;
    uint64_t Seed;
    int Scenes;
    int MaxSpheres;
    bool Extremes;
};

// GoogleTest finds this overload by its argument type and prints the name where it would otherwise
// dump the bytes of the set.
void PrintTo(const SceneSet& set, std::ostream* out) {
    *out << set.Name;
}

class AcceleratedSearch : public ::testing::TestWithParam<SceneSet> {};

// One generator runs through all scenes of a set, so scene s can be reproduced only by running the
// scenes before it.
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
    // Two searches that both miss agree trivially, so the set must also produce enough hits to
    // mean something.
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
        // Even scenes are ordinary, odd ones may hold extreme spheres, and each meets the same
        // nine rays.
        const SceneTables scene = RandomScene(random, random.Integer(1, 30), s % 2 == 1);
        SearchComparison comparison(scene, random);
        for (const RAY& ray : rays) comparison.Compare(ray);
        EXPECT_EQ(comparison.Mismatches, 0) << "scene " << s;
    }
}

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
            // The offset differs from the radius by a relative amount of at most 10^-6 down to
            // 10^-16. At 10^-16 the factor rounds to 1 or to the double just below it, so the ray
            // passes at the rim itself.
            const double offset =
                radius * (1 + random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(6, 16)));
            const double distance = std::pow(10.0, random.Uniform(1, 6));
            const int axis = random.Integer(0, 2);
            // The side vector has one component and the direction has none on that axis, so the
            // ray passes the centre at a distance of |offset|, up to rounding. On axis 0, side is
            // (offset, 0, 0) and along is (0, y, z).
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
    // Both outcomes must be common among the 30000 rays; otherwise the offsets would no longer
    // straddle the rim.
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
            // The cast gives null for a plain OBJECT_3D, and the origin then stays random. The
            // index range needs at least one object, which the count of 1 or more ensures.
            const auto* sphere = dynamic_cast<const SPHERE*>(
                scene.Objects[random.Integer(0, scene.ObjectCount() - 1)].get());
            if (sphere != nullptr && random.Chance(0.6)) {
                // With a nearness of 1 the offset lies anywhere from the centre to two radii out;
                // with 1e-15 it is within a few roundings of the rim.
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

// Lights inside and between crowds of large overlapping spheres: the lists of
// the grid and the light maps overflow and give way to the hierarchy, or hold
// spheres around the light on every face.
TEST(AcceleratedSearchCrowded, MatchExhaustiveSearch) {
    Random random(91);
    for (int s = 0; s < 12; ++s) {
        SceneTables scene;
        const int count = random.Integer(10, 300);
        // Centres lie within 100 on each axis, at most about 346 apart, so in even scenes the
        // largest spheres enclose every centre. Odd scenes overlap less.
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

// A sphere whose test faults for every ray must fault in both searches.
TEST(AcceleratedSearchFaults, FaultingSpheresAreTestedByEverySearch) {
    // A quiet NaN passes through arithmetic without a flag; an ordered comparison with it is what
    // raises FE_INVALID. The finite values fit a double, but the squares of 1e200 and 1e300 do
    // not.
    const std::pair<VECTOR_3D, double> faulting[] = {
        {{0, 0, -50}, kNaN},
        {{kNaN, 0, -50}, 10},
        {{std::numeric_limits<double>::infinity(), 0, 0}, 10},
        {{0, 0, -50}, 1e200},  // R * R overflows
        {{1e300, 1e300, 0}, 5},
    };
    Random random(31);
    for (const auto& [center, radius] : faulting) {
        SceneTables scene = RandomScene(random, 10, false);
        AddSphere(scene, center, radius);
        SearchComparison comparison(scene, random);
        CompareRandomRays(comparison, random, 20);
        EXPECT_EQ(comparison.Mismatches, 0) << "radius " << radius;
        // Equal results would also come from two searches that both skip the sphere, so the
        // accelerated one must show the fault by itself.
        const SearchResult result = Search(Tracer(scene, 50), {{0, 0, 300}, {0, 0, -1}});
        EXPECT_NE(result.Faults, 0) << "radius " << radius;
    }
}

struct TraceResult {
    VECTOR_3D Color;
    int Faults = 0;
};

[[gnu::noinline]] TraceResult TraceColor(const Tracer& tracer, const RAY& ray, int32_t depth) {
    std::feclearexcept(FE_ALL_EXCEPT);
    // The colour is stored first so that Trace has finished before the flags are read.
    const VECTOR_3D color = tracer.Trace(ray, depth);
    return {color, std::fetestexcept(kFaultFlags)};
}

// The reference traces the reflection anew for every light; the others once.
TEST(AcceleratedTrace, GivesTheReferenceColoursAndFaults) {
    Random random(41);
    int differences = 0;
    for (int s = 0; s < 120; ++s) {
        SceneTables scene = RandomScene(random, random.Integer(1, 50), s % 3 == 2);
        // RandomScene may give no lights at all; this one makes sure that every scene has at least
        // one.
        scene.Lights.push_back({{-400, -400, 500}, {1, 1, 1}});
        // Runs from 5 to 100 and starts over at 5 in scene 96.
        const int32_t exponent = 5 + s % 96;
        const Tracer reference(scene, exponent, HitSearch::Reference);
        const Tracer exhaustive(scene, exponent, HitSearch::Exhaustive);
        const Tracer accelerated(scene, exponent);
        for (int i = 0; i < 60; ++i) {
            const bool primary = i % 2 == 0;
            const RAY ray = primary ? RAY{{double(random.Integer(-150, 150)),
                                           double(random.Integer(-150, 150)), 300},
                                          {0, 0, -1}}
                                    : RAY{random.Point(300), RandomDirection(random)};
            const int32_t depth = primary ? 1 : 2;
            const TraceResult expected = TraceColor(reference, ray, depth);
            // The exhaustive tracer helps to place a failure: if it agrees with the reference and
            // the accelerated one does not, the search is the likely cause.
            for (const Tracer* tracer : {&exhaustive, &accelerated}) {
                const TraceResult actual = TraceColor(*tracer, ray, depth);
                const bool same =
                    SameBits(expected.Color, actual.Color) && expected.Faults == actual.Faults;
                if (!same && ++differences <= 5) {
                    ADD_FAILURE() << "scene " << s << (tracer == &exhaustive ? " exhaustive: "
                                                                             : " accelerated: ")
                                  << Describe(ray);
                }
            }
        }
    }
}

// The limit has no fixed allowance: with one sphere the whole structure, five lights included,
// must stay below 1024 bytes, so its tables have to shrink with the scene.
TEST(AcceleratedSearchMemory, StaysUnderOneKibPerSphere) {
    Random random(51);
    for (const int count : {1, 8, 60, 1000, 5000}) {
        SceneTables scene;
        for (int i = 0; i < count; ++i) AddSphere(scene, random.Point(300), random.Uniform(1, 30));
        for (int i = 0; i < 5; ++i) scene.Lights.push_back({random.Point(500), {1, 1, 1}});
        const HitAccelerator accelerator(scene);
        EXPECT_LT(accelerator.MemoryBytes(), std::size_t(1024) * count) << count << " spheres";
    }
}

// The double bounds either decide the axis distance or hand it on: values on
// and next to whole numbers, next to the 32-bit limit, huge and not a number.
TEST(FastTruncatedDistance, EqualsTruncatedDistance) {
    std::vector<double> values = {
        0.0,          -0.0,  0.5,          1.0,          300.0,
        -40.0,        1e6,   2147483647.0, 2147483648.0, -2147483648.0,
        2147483646.5, 1e300, 1e308,        kNaN,         std::numeric_limits<double>::infinity(),
        5e-324};
    Random random(61);
    for (int i = 0; i < 300; ++i) {
        const double whole = double(random.Integer(-100000, 100000));
        values.push_back(whole);
        // One step below a whole number changes what truncation gives: 5 stays 5, but the double
        // just below it becomes 4.
        values.push_back(std::nextafter(whole, 1e9));
        values.push_back(std::nextafter(whole, -1e9));
        // Near zero this lands many doubles away from the whole number; from about 20000 up, 1e-12
        // is less than half the spacing of doubles and the sum is the whole number again.
        values.push_back(whole + random.Uniform(-1e-12, 1e-12));
        values.push_back(random.Uniform(-3e9, 3e9));
        values.push_back(random.Uniform(-1, 1) * 1e-300);
    }
    int differences = 0;
    for (int i = 0; i < 40000; ++i) {
        // The list holds 16 + 300 * 6 = 1816 values, so about one pair of points in twenty
        // contains a value from the hand-written part.
        const auto pick = [&] { return values[random.Integer(0, int(values.size()) - 1)]; };
        const VECTOR_3D a{pick(), pick(), pick()}, b{pick(), pick(), pick()};
        if (FastTruncatedDistance(a, b) != TruncatedDistance(a, b) && ++differences <= 5) {
            ADD_FAILURE() << "a.x " << a.x << " b.x " << b.x;
        }
    }
}

}  // namespace
