// Shadow rays the accelerated tracer decides without the full search.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>

#include "support/search_comparison.h"
#include "tracer/search/light_maps.h"
#include "tracer/search/sphere_search.h"
#include "tracer/shadows/light_blocks.h"
#include "tracer/shadows/occluder_lists.h"
#include "tracer/shadows/sphere_entry.h"
#include "tracer/shadows/sphere_neighbours.h"
#include "tracer/truncated_distance.h"

namespace {

using namespace accel_support;

RAY ShadowRayTowards(const VECTOR_3D& light, const VECTOR_3D& P) {
    VECTOR_3D L = Subtract(light, P);
    Normalize(L);
    return {light, Scale(-1.0, L)};
}

// Only what the bounds make certain: an entry well before or beyond P, a near
// side where the ray enters; nothing it is asked raises a flag of its own.
TEST(SphereEntry, DecidesOnlyCertainCases) {
    constexpr auto WellBeforeP = SphereEntry::WellBeforeP;
    constexpr auto BeforeP = SphereEntry::BeforeP;
    constexpr auto AtP = SphereEntry::AtP;
    constexpr auto WellBeyondP = SphereEntry::WellBeyondP;
    constexpr Certain<SphereEntry> Uncertain = kNotCertain;
    struct Case {
        const char* What;
        VECTOR_3D Center;
        double Radius;
        VECTOR_3D Light;
        VECTOR_3D P;
        Certain<SphereEntry> Expected;
    };
    const double huge = 0x1p17;
    const Case cases[] = {
        {"far side", {0, 0, 0}, 30, {0, 0, 500}, {0, 0, -30}, WellBeforeP},
        {"far side, negative radius", {0, 0, 0}, -30, {0, 0, 500}, {0, 0, -30}, WellBeforeP},
        {"far side, oblique", {10, -20, -400}, 40, {-400, -400, 500}, {30, 0, -440}, WellBeforeP},
        {"near side", {0, 0, 0}, 30, {0, 0, 500}, {0, 0, 30}, AtP},
        {"near side, oblique",
         {10, -20, -400},
         40,
         {-400, -400, 500},
         {-5.48, -34.35, -366.02},
         AtP},
        {"near side of a small sphere", {0, 0, 0}, 0.25, {0, 0, 500}, {0, 0, 0.25}, AtP},
        {"another sphere beyond P", {0, 0, -50}, 10, {0, 0, 500}, {0, 0, 0}, WellBeyondP},
        {"another sphere just beyond P", {0, 0, -20}, 10, {0, 0, 500}, {0, 0, 0}, Uncertain},
        // 10 beyond P, and 9 before it, on the steepest slant: over 17 and 15
        // units of taxicab distance; 9.6 beyond on a gentle slant only 12.
        {"another sphere just beyond P, slanting",
         {-11, -11, -11},
         9.05,
         {300, 300, 300},
         {0, 0, 0},
         WellBeyondP},
        {"another sphere just before P, slanting",
         {3.4641, 3.4641, 3.4641},
         3,
         {300, 300, 300},
         {0, 0, 0},
         WellBeforeP},
        {"just beyond P, gently slanting",
         {-3, -3, -20},
         10.86,
         {75, 75, 500},
         {0, 0, 0},
         Uncertain},
        {"another sphere just before P", {0, 0, 6}, 5, {0, 0, 500}, {0, 0, 0}, BeforeP},
        {"a small sphere just before P", {0, 0, 1.2}, 0.3, {0, 0, 500}, {0, 0, 0}, Uncertain},
        {"near the terminator", {0, 0, 0}, 30, {0, 0, 1500}, {30, 0, 0.001}, Uncertain},
        {"past the terminator", {0, 0, 0}, 30, {0, 0, 500}, {30, 0, 0.001}, BeforeP},
        {"far side, chord below 12", {0, 0, 0}, 5, {0, 0, 500}, {0, 0, -5}, BeforeP},
        {"far side, chord below 2", {0, 0, 0}, 0.9, {0, 0, 500}, {0, 0, -0.9}, Uncertain},
        {"light inside the sphere", {0, 0, 0}, 30, {0, 0, 10}, {0, 0, -30}, Uncertain},
        {"light just outside", {0, 0, 0}, 30, {0, 0, 30.5}, {0, 0, 30}, Uncertain},
        {"P off the sphere", {0, 0, 0}, 30, {0, 0, 500}, {0, 0, 31}, Uncertain},
        {"coordinates beyond the bounds",
         {huge, 0, 0},
         30,
         {huge, 0, 500},
         {huge, 0, -30},
         Uncertain},
        {"radius beyond the bounds", {0, 0, 0}, huge, {0, 0, 3 * huge}, {0, 0, -huge}, Uncertain},
        {"light not a number", {0, 0, 0}, 30, {kNaN, 0, 500}, {0, 0, -30}, Uncertain},
    };
    for (const Case& c : cases) {
        SPHERE sphere;
        sphere.SetCenter(c.Center);
        sphere.SetRadius(c.Radius);
        const RAY ray = ShadowRayTowards(c.Light, c.P);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(ClassifySphereEntry(sphere, ray, c.P), c.Expected) << c.What;
        // The same from the light, before the direction is normalized.
        const ShadowRayBounds fromLight = ShadowRayBounds::FromLight(c.Light, c.P);
        EXPECT_EQ(fromLight.Classify(sphere), c.Expected) << c.What;
        VECTOR_3D exact = Subtract(c.Light, c.P);
        const Certain<VECTOR_3D> towardsLight = fromLight.UnitTowardsLight();
        if (towardsLight.IsCertain()) {
            const VECTOR_3D unit = towardsLight.Value();
            Normalize(exact);
            EXPECT_NEAR(unit.x, exact.x, 11 * 0x1p-53) << c.What;
            EXPECT_NEAR(unit.y, exact.y, 11 * 0x1p-53) << c.What;
            EXPECT_NEAR(unit.z, exact.z, 11 * 0x1p-53) << c.What;
        }
        // And from a block of lights, the own sphere's entry at P told ahead
        // wherever the steps without the square root find it.
        const EntrySphere own = EntrySphere::Of(sphere);
        const bool ownWithin = own.Largest <= kMaxEntryMagnitude;
        BlockBounds block;
        LightBlocks({EntryPoint::Of(c.Light)})
            .Towards(0, 1, EntryPoint::Of(c.P), ownWithin ? &own : nullptr, block);
        EXPECT_EQ(block[0].Classify(sphere), c.Expected) << c.What;
        // Its steps need P a quarter or more nearer than the chord's middle:
        // the small sphere's P lies just at that, which the square root settles.
        EXPECT_EQ(block[0].EntersOwnSphereAtP(), c.Expected.Is(AtP) && c.Radius > 1) << c.What;
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.What;
    }
}

// What the certain cases claim, against the hit test itself: an entry well
// before P lies more than kWithinZeroReach below P's truncated distance from
// the light, one well beyond it at least kWithinZeroReach + 1 above, on rays
// of every slant; some are certain only for their slant.
TEST(SphereEntry, CertainEntriesLieWhereTheirTruncatedDistancesSay) {
    Random random(20261224);
    int slantOnly = 0;
    for (int round = 0; round < 20000; ++round) {
        const VECTOR_3D P = random.Point(600);
        // Lights in every direction, half of them near an axis: the gentle slants.
        VECTOR_3D away = random.Point(1);
        if (random.Chance(0.5)) away = {random.Chance(0.5) ? 1.0 : -1.0, away.y / 4, away.z / 4};
        if (!(Dot(away, away) > 0.01)) away = {0, 0, 1};
        Normalize(away);
        const VECTOR_3D light = Add(P, Scale(random.Uniform(100, 2000), away));
        VECTOR_3D towardsP = Subtract(P, light);
        Normalize(towardsP);
        // A sphere entered about 6.5 to 14 before or beyond P on the ray,
        // where the slant decides, its centre off the ray by about its radius.
        const double radius = random.Chance(0.5) ? random.Uniform(0.2, 3) : random.Uniform(3, 40);
        const double along = (random.Chance(0.5) ? -1 : 1) * random.Uniform(6.5, 14);
        const VECTOR_3D center =
            Add(Add(P, Scale(along + radius, towardsP)), random.Point(0.7 * radius));
        SPHERE sphere;
        sphere.SetCenter(center);
        sphere.SetRadius(radius);
        const ShadowRayBounds bounds = ShadowRayBounds::FromLight(light, P);
        const Certain<SphereEntry> entry = bounds.Classify(sphere);
        const bool wellBefore = entry.Is(SphereEntry::WellBeforeP);
        if (!wellBefore && !entry.Is(SphereEntry::WellBeyondP)) continue;
        const RAY ray = ShadowRayTowards(light, P);
        VECTOR_3D H;
        const bool hit = sphere.IntersectPoint(ray, H);
        const int64_t toP = TruncatedDistance(light, P);
        if (wellBefore) {
            ASSERT_TRUE(hit) << round;
            EXPECT_LT(TruncatedDistance(light, H), toP - kWithinZeroReach) << round;
        } else if (hit) {
            EXPECT_GE(TruncatedDistance(light, H), toP + kWithinZeroReach + 1) << round;
        }
        // Certain, though no more than 12 before or 13 beyond along the ray.
        if (hit) {
            const double distance = std::sqrt(double(Dot(Subtract(H, P), Subtract(H, P))));
            slantOnly += wellBefore ? distance < 12 : distance < 13;
        }
    }
    EXPECT_GT(slantOnly, 100);
}

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameBits(const VECTOR_3D& a, const VECTOR_3D& b) {
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Bounds from a block of lights, two to an instruction, are FromLight's to the
// bit, for lights near P, far, beyond the bounds or within 1 of it, and their
// judgements of every sphere the same; the own sphere's entry at P is told
// only where Classify finds it, and nothing raises a flag.
TEST(SphereEntry, LightBlocksGiveTheBoundsOfEachLight) {
    Random random(20261223);
    for (int round = 0; round < 400; ++round) {
        const VECTOR_3D center = random.Point(600);
        const double radius = random.Chance(0.1) ? random.Uniform(0.1, 2) : random.Uniform(2, 80);
        VECTOR_3D towards = random.Point(1);
        if (!(Dot(towards, towards) > 0.01)) towards = {0, 0, 1};
        Normalize(towards);
        // On the sphere, or off it by up to 2, near the window of the entry at P.
        const double off = random.Chance(0.3) ? random.Uniform(-2, 2) : 0.0;
        VECTOR_3D P = Add(center, Scale(radius + off, towards));
        if (random.Chance(0.05)) P.x = 0x1p17;  // beyond the bounds
        std::vector<EntryPoint> lights;
        const int count = random.Integer(1, 19);
        for (int i = 0; i < count; ++i) {
            VECTOR_3D light = Add(P, Scale(random.Uniform(radius, 3000), random.Point(1)));
            if (random.Chance(0.1)) light = Add(P, random.Point(0.6));  // within 1 of P
            if (random.Chance(0.05)) light.y = random.Chance(0.5) ? 1e300 : kNaN;
            lights.push_back(EntryPoint::Of(light));
        }
        SPHERE sphere;
        sphere.SetCenter(center);
        sphere.SetRadius(random.Chance(0.05) ? 0x1p17 : radius);
        const EntrySphere own = EntrySphere::Of(sphere);
        const bool ownWithin = own.Largest <= kMaxEntryMagnitude;
        SPHERE other;
        other.SetCenter(Add(P, random.Point(40)));
        other.SetRadius(random.Uniform(1, 30));
        const LightBlocks blocks(lights);
        const EntryPoint point = EntryPoint::Of(P);
        std::feclearexcept(FE_ALL_EXCEPT);
        for (int first = 0; first < count; first += BlockBounds::kLights) {
            BlockBounds block;
            const int inBlock = std::min(BlockBounds::kLights, count - first);
            blocks.Towards(first, inBlock, point, ownWithin ? &own : nullptr, block);
            for (int i = 0; i < inBlock; ++i) {
                const ShadowRayBounds alone = ShadowRayBounds::FromLight(lights[first + i], point);
                const ShadowRayBounds& together = block[i];
                ASSERT_EQ(together.WorkedOut(), alone.WorkedOut()) << round << " " << first + i;
                EXPECT_TRUE(SameBits(together.Ray().Origin, alone.Ray().Origin));
                if (!alone.WorkedOut()) continue;
                EXPECT_TRUE(SameBits(together.Ray().Direction, alone.Ray().Direction));
                EXPECT_EQ(together.Classify(sphere), alone.Classify(sphere));
                EXPECT_EQ(together.Classify(other), alone.Classify(other));
                if (together.EntersOwnSphereAtP()) {
                    EXPECT_TRUE(alone.Classify(sphere).Is(SphereEntry::AtP)) << round;
                }
            }
        }
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << round;
    }
}

// Another sphere could report a hit within 0 of P only where its box, grown
// by a ray's margin, comes within a unit of P on every axis.
TEST(SphereNeighbours, OnlyBoxesNearThePointCount) {
    struct Case {
        const char* What;
        VECTOR_3D Offset;  // of the second sphere of radius 5 from the first
        VECTOR_3D P;       // on or near the first
        bool Expected;
    };
    const Case cases[] = {
        {"boxes apart by more than the gap", {11.6, 0, 0}, {5, 0, 0}, true},
        {"near, P facing it but over 1.21 away", {11.4, 0, 0}, {5, 0, 0}, true},
        {"near, P facing it within 1.21", {11.0, 0, 0}, {5, 0, 0}, false},
        {"near, P on the other side", {11.0, 0, 0}, {-5, 0, 0}, true},
        {"overlapping", {0, 0, 3}, {0, 0, 5}, false},
        {"P off its own sphere's box", {40, 0, 0}, {5.1, 0, 0}, false},
        {"P not a number", {40, 0, 0}, {kNaN, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // The other object first: a neighbour's index left unwritten names it,
        // not the other sphere.
        SceneTables scene;
        scene.Objects.push_back(std::make_unique<OBJECT_3D>());
        AddSphere(scene, {0, 0, 0}, 5);
        AddSphere(scene, c.Offset, -5);
        std::vector<CulledSphere> spheres;
        for (int32_t i = 1; i <= 2; ++i) {
            spheres.push_back({i, static_cast<SPHERE*>(scene.Objects[std::size_t(i)].get())});
        }
        const SphereNeighbours neighbours(spheres, 3);
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(neighbours.NoOtherHitNear(1, c.P), c.Expected) << c.What;
        // The same seen from the second sphere, P mirrored through the midpoint.
        EXPECT_EQ(neighbours.NoOtherHitNear(2, Subtract(c.Offset, c.P)), c.Expected)
            << c.What << ", from the second sphere";
        EXPECT_FALSE(neighbours.NoOtherHitNear(0, c.P)) << c.What;
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.What;
    }
}

// Counts the rays both trace alike, reporting the first few that differ.
struct TraceComparison {
    void Compare(const Tracer& reference, const Tracer& accelerated, const RAY& ray, int scene) {
        const TraceResult expected = TraceColor(reference, ray, 1);
        const TraceResult actual = TraceColor(accelerated, ray, 1);
        ++Rays;
        const bool same =
            SameBits(expected.Color, actual.Color) && expected.Faults == actual.Faults;
        if (!same && ++Differences <= 5)
            ADD_FAILURE() << "scene " << scene << ": " << Describe(ray);
    }
    // Primary rays over the square of half size half around the z axis, steps to a side.
    void CompareSquare(const SceneTables& scene, double half, int steps, int s) {
        const Tracer reference(scene, 50, HitSearch::Reference);
        const Tracer accelerated(scene, 50);
        for (double y = -half; y <= half; y += half / steps) {
            for (double x = -half; x <= half; x += half / steps) {
                Compare(reference, accelerated, {{x, y, 300}, {0, 0, -1}}, s);
            }
        }
    }
    int Rays = 0;
    int Differences = 0;
};

// Scenes around a small sphere at the origin, each compared over a square of
// primary rays, steps to a side, across that sphere; make(random, scene)
// builds one and gives the sphere's radius.
template <class MakeScene>
void ExpectSameAroundSphere(uint64_t seed, int scenes, int steps, MakeScene make) {
    Random random(seed);
    TraceComparison comparison;
    for (int s = 0; s < scenes; ++s) {
        SceneTables scene;
        const double radius = make(random, scene);
        comparison.CompareSquare(scene, radius, steps, s);
    }
    EXPECT_EQ(comparison.Differences, 0) << "of " << comparison.Rays << " rays";
}

// Large, overlapping and touching spheres lit from all sides, lights inside
// and on spheres: every pixel of a small picture over them, and so every
// shadow ray from a surface, against the reference.
TEST(AcceleratedShadows, TraceColoursMatchTheReference) {
    Random random(97);
    TraceComparison comparison;
    for (int s = 0; s < 40; ++s) {
        SceneTables scene;
        const int count = random.Integer(1, 25);
        for (int i = 0; i < count; ++i) {
            const bool touching = i > 0 && random.Chance(0.3);
            const SPHERE* previous =
                touching ? static_cast<const SPHERE*>(scene.Objects.back().get()) : nullptr;
            const double radius =
                random.Chance(0.2) ? random.Uniform(0.5, 8) : double(random.Integer(8, 90));
            VECTOR_3D center = random.Point(150);
            if (previous != nullptr) {
                center = previous->GetCenter();
                center.x += std::fabs(previous->GetRadius()) + radius;
            }
            AddSphere(scene, center, random.Chance(0.15) ? -radius : radius);
        }
        for (int i = 0; i < 3; ++i) {
            VECTOR_3D position = random.Point(600);
            const SPHERE& sphere = static_cast<const SPHERE&>(*scene.Objects[0]);
            if (i == 1 && random.Chance(0.3)) position = sphere.GetCenter();  // inside
            if (i == 2 && random.Chance(0.3)) {                               // on the surface
                position = sphere.GetCenter();
                position.z += std::fabs(sphere.GetRadius());
            }
            scene.Lights.push_back({position, {0.8, 0.7, 0.6}});
        }
        const Tracer reference(scene, 5 + 7 * s % 96, HitSearch::Reference);
        const Tracer accelerated(scene, 5 + 7 * s % 96);
        for (int y = -150; y < 150; y += 4) {
            for (int x = -150; x < 150; x += 4) {
                comparison.Compare(reference, accelerated,
                                   {{double(x), double(y), 300}, {0, 0, -1}}, s);
            }
        }
    }
    EXPECT_EQ(comparison.Differences, 0) << "of " << comparison.Rays << " pixels";
}

// A hit a few units beyond the lit point can still be as near in truncated
// distance, and a lower index then wins: small spheres with others just
// behind them, seen from the light, over a fine grid of rays.
TEST(AcceleratedShadows, SpheresJustBehindTheLitPointMatchTheReference) {
    ExpectSameAroundSphere(131, 60, 12, [](Random& random, SceneTables& scene) {
        const VECTOR_3D light = {random.Uniform(-300, 300), random.Uniform(-300, 300),
                                 random.Uniform(-600, 600)};
        const double radius = random.Uniform(0.2, 3);
        VECTOR_3D away = Scale(-1.0, light);
        Normalize(away);
        // Behind the small sphere as the light sees it, lower in the table.
        for (int i = 0; i < 3; ++i) {
            const double behindRadius = random.Uniform(0.2, 5);
            const double gap = random.Uniform(-1, 12);
            AddSphere(scene, Scale(radius + gap + behindRadius, away), behindRadius);
        }
        AddSphere(scene, {0, 0, 0}, random.Chance(0.2) ? -radius : radius);
        for (int i = 0; i < 8; ++i) AddSphere(scene, random.Point(100), random.Uniform(0.2, 20));
        scene.Lights.push_back({light, {0.8, 0.7, 0.6}});
        return radius;
    });
}

// On the dark side a short chord puts the own sphere's entry only a few units
// before P, and a hit of another sphere within 0 of P can still be the
// nearest by truncated distance: small spheres overlapping the surface where
// the light leaves it, lit along diagonals where truncation costs most.
TEST(AcceleratedShadows, SpheresAtTheDarkSideMatchTheReference) {
    ExpectSameAroundSphere(173, 80, 20, [](Random& random, SceneTables& scene) {
        const double sign[2] = {-1.0, 1.0};
        const VECTOR_3D light{sign[random.Integer(0, 1)] * random.Uniform(200, 400),
                              sign[random.Integer(0, 1)] * random.Uniform(200, 400),
                              -random.Uniform(200, 400)};
        const double radius = random.Uniform(1.0, 2.5);
        const int others = random.Integer(1, 4);
        const bool othersFirst = random.Chance(0.5);
        const auto addOthers = [&] {
            for (int i = 0; i < others; ++i) {
                // A point on the upper half, where the eye sees the dark side.
                VECTOR_3D at{random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(0.2, 1)};
                Normalize(at);
                const VECTOR_3D center = Scale(radius + random.Uniform(-0.6, 0.6), at);
                AddSphere(scene, center, random.Uniform(0.2, 1.2));
            }
        };
        if (othersFirst) addOthers();
        AddSphere(scene, {0, 0, 0}, random.Chance(0.2) ? -radius : radius);
        if (!othersFirst) addOthers();
        scene.Lights.push_back({light, {0.8, 0.7, 0.6}});
        return radius;
    });
}

// Where an object is not a culled sphere the shadow search itself decides,
// and stops only past the lit point's truncated distance plus what a hit
// within 0 of it can add: whole-numbered spheres and lights, whose points lie
// on or next to whole units, where truncation moves that distance most.
TEST(AcceleratedShadows, SearchesNearWholeUnitsMatchTheReference) {
    ExpectSameAroundSphere(211, 60, 24, [](Random& random, SceneTables& scene) {
        scene.Objects.push_back(std::make_unique<OBJECT_3D>());  // never hit, never culled
        const double radius = double(random.Integer(3, 12));
        AddSphere(scene, {0, 0, 0}, radius);
        for (int i = 0; i < 4; ++i) {
            const VECTOR_3D center{double(random.Integer(-20, 20)), double(random.Integer(-20, 20)),
                                   double(random.Integer(-20, 20))};
            AddSphere(scene, center, double(random.Integer(1, 6)));
        }
        for (int i = 0; i < 2; ++i) {
            const VECTOR_3D light{double(random.Integer(-300, 300)),
                                  double(random.Integer(-300, 300)),
                                  double(random.Integer(0, 600))};
            scene.Lights.push_back({light, {0.8, 0.7, 0.6}});
        }
        return radius;
    });
}

// What the lists of one light were checked against.
struct ListCheck {
    int Points = 0;  // points on a lit side that a list served
    int Hits = 0;    // other spheres' hits the shadow rays towards them report in reach
    int Missing = 0;
};

bool Listed(const uint32_t* begin, const uint32_t* end, int32_t index) {
    return std::find(begin, end, uint32_t(index)) != end;
}

// Where the shadow ray towards P enters the own sphere at P and a list serves
// it, every other sphere hit before P or near enough beyond it is listed.
void CheckPoint(const OccluderLists& lists, const VECTOR_3D& light, const CulledSphere& own,
                const VECTOR_3D& P, const std::vector<CulledSphere>& spheres, ListCheck& check) {
    const RAY ray = ShadowRayTowards(light, P);
    if (!ShadowRayBounds(ray, P).Classify(*own.Sphere).Is(SphereEntry::AtP)) return;
    const uint32_t *begin = nullptr, *end = nullptr;
    if (!lists.ListFor(own.Index, *own.Sphere, P, begin, end)) return;
    ++check.Points;
    const int64_t toP = TruncatedDistance(light, P);
    for (const CulledSphere& other : spheres) {
        VECTOR_3D H;
        if (other.Index == own.Index || !other.Sphere->IntersectPoint(ray, H)) continue;
        if (TruncatedDistance(light, H) > toP + kWithinZeroReach) continue;
        ++check.Hits;
        if (!Listed(begin, end, other.Index) && ++check.Missing <= 3) {
            ADD_FAILURE() << "sphere " << other.Index << " left out of " << own.Index
                          << "'s list: " << Describe(ray);
        }
    }
}

// Points all over each sphere.
void CheckLists(const OccluderLists& lists, const VECTOR_3D& light,
                const std::vector<CulledSphere>& spheres, Random& random, ListCheck& check) {
    for (const CulledSphere& own : spheres) {
        for (int i = 0; i < 24; ++i) {
            const VECTOR_3D P =
                Add(own.Sphere->GetCenter(),
                    Scale(std::fabs(own.Sphere->GetRadius()), RandomUnitDirection(random)));
            CheckPoint(lists, light, own, P, spheres, check);
        }
    }
}

std::vector<const SPHERE*> CulledByIndex(const SceneTables& scene,
                                         const std::vector<CulledSphere>& spheres) {
    std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& entry : spheres) byIndex[std::size_t(entry.Index)] = entry.Sphere;
    return byIndex;
}

// Every other sphere that a shadow ray towards a point on a sphere's lit side
// hits before the point, or near enough beyond it to count, is in that
// sphere's list: crowded, overlapping and touching spheres of every size
// (whose hits lie just off the lit side and graze its outline), lights near
// and far, the lists of the lights' maps and those without one.
TEST(OccluderLists, HoldEverySphereTheLitSideMeets) {
    struct Case {
        const char* What;
        int Spheres;
        double Spread, SmallestRadius, LargestRadius, LightRange;
        bool Touching;  // each sphere just touches the one before, on a random side
    };
    const Case cases[] = {
        {"crowded", 60, 120, 4, 50, 600, false},
        {"overlapping", 40, 50, 10, 45, 400, false},
        {"far lights", 60, 200, 5, 40, 60000, false},
        {"small among large", 80, 150, 0.5, 70, 900, false},
        {"touching", 60, 150, 1, 30, 2000, true},
    };
    Random random(211);
    for (const Case& c : cases) {
        ListCheck check;
        for (int s = 0; s < 4; ++s) {
            SceneTables scene;
            for (int i = 0; i < c.Spheres; ++i) {
                const double radius = random.Uniform(c.SmallestRadius, c.LargestRadius);
                VECTOR_3D center = random.Point(c.Spread);
                if (c.Touching && i % 4 != 0) {
                    const SPHERE& previous = LastSphere(scene);
                    center = Add(previous.GetCenter(),
                                 Scale(previous.GetRadius() + radius, RandomUnitDirection(random)));
                }
                AddSphere(scene, center, radius);
            }
            for (int i = 0; i < 6; ++i)
                scene.Lights.push_back({random.Point(c.LightRange), {1, 1, 1}});
            const std::vector<CulledSphere> spheres = CulledSpheres(scene);
            std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
            for (const CulledSphere& entry : spheres)
                byIndex[std::size_t(entry.Index)] = entry.Sphere;
            const LightMaps maps(scene, spheres);
            ASSERT_GT(maps.Count(), 0u) << c.What;
            for (std::size_t slot = 0; slot < maps.Count(); ++slot) {
                const VECTOR_3D light = maps.Position(slot);
                CheckLists(OccluderLists(light, spheres, byIndex, &maps.Map(slot)), light, spheres,
                           random, check);
                CheckLists(OccluderLists(light, spheres, byIndex, nullptr), light, spheres, random,
                           check);
            }
        }
        EXPECT_EQ(check.Missing, 0) << c.What << ": of " << check.Hits << " hits";
        EXPECT_GT(check.Points, 1000) << c.What;
        EXPECT_GT(check.Hits, 100) << c.What;
    }
}

// A list serves only points on the lit side, which lie no farther from the
// light than the sphere's centre: a small sphere where a shadow ray towards a
// point near the outline leaves the sphere again, up to 6 units beyond the
// point (along an axis, where that is 6 in truncated distance), still counts
// and must be listed.
TEST(OccluderLists, HoldSpheresJustBeyondTheLitSide) {
    const VECTOR_3D axes[] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    Random random(223);
    ListCheck check;
    for (int s = 0; s < 300; ++s) {
        SceneTables scene;
        const double radius = random.Uniform(2, 40);
        AddSphere(scene, {0, 0, 0}, radius);
        const VECTOR_3D towardsLight = s % 2 == 0 ? axes[s / 2 % 3] : RandomUnitDirection(random);
        const VECTOR_3D light = Scale(double(random.Integer(100, 5000)), towardsLight);
        std::vector<VECTOR_3D> points;
        for (int k = 0; k < 6; ++k) {
            // A point a small angle from the outline, towards the light.
            VECTOR_3D e;
            Cross(towardsLight, RandomUnitDirection(random), e);
            Normalize(e);
            const double angle = random.Uniform(0.002, 0.1);
            const VECTOR_3D P =
                Scale(radius, Add(Scale(std::cos(angle), e), Scale(std::sin(angle), towardsLight)));
            VECTOR_3D d = Subtract(P, light);
            Normalize(d);
            const double chord = -2 * double(Dot(P, d));
            const double small = random.Uniform(0.1, 1);
            const double beyond = std::max(chord, random.Uniform(3, 6.5));
            AddSphere(scene, Add(P, Scale(beyond + small, d)), small);
            points.push_back(P);
        }
        scene.Lights.push_back({light, {1, 1, 1}});
        const std::vector<CulledSphere> spheres = CulledSpheres(scene);
        const std::vector<const SPHERE*> byIndex = CulledByIndex(scene, spheres);
        const OccluderLists lists(light, spheres, byIndex, nullptr);
        for (const VECTOR_3D& P : points) CheckPoint(lists, light, spheres[0], P, spheres, check);
    }
    EXPECT_EQ(check.Missing, 0) << "of " << check.Hits << " hits";
    EXPECT_GT(check.Points, 1000);
    EXPECT_GT(check.Hits, 300);
}

}  // namespace
