// The shading done in double with a bound, against the exact light loop.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "support/search_comparison.h"
#include "tracer/bounded/lights_left_out.h"
#include "tracer/bounded/shading_bounds.h"
#include "tracer/pass/float_faults.h"
#include "tracer/pass/pixel.h"
#include "tracer/shading.h"

namespace {

using namespace accel_support;

bool Within(double value, double error, double exact) {
    return std::fabs(value - exact) <= error;
}

TEST(ShadingBounds, UnitVectorsOnlyWithinRange) {
    struct Case {
        const char* What;
        VECTOR_3D V;
        bool Expected;
    };
    const Case cases[] = {
        {"ordinary", {3, -4, 12}, true},         {"already unit", {0, 0, -1}, true},
        {"tiny", {0x1p-300, 0x1p-301, 0}, true}, {"too tiny", {0x1p-460, 0, 0x1p-461}, false},
        {"too long", {0x1p401, 1, 1}, false},    {"zero", {0, 0, 0}, false},
        {"not a number", {kNaN, 1, 1}, false},   {"infinite", {INFINITY, 1, 1}, false},
    };
    for (const Case& c : cases) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const Certain<VECTOR_3D> unit = ApproximateUnit(c.V);
        ASSERT_EQ(unit.IsCertain(), c.Expected) << c.What;
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.What;
        if (!c.Expected) continue;
        VECTOR_3D exact = c.V;
        Normalize(exact);
        EXPECT_NEAR(unit.Value().x, exact.x, 0x1p-49) << c.What;
        EXPECT_NEAR(unit.Value().y, exact.y, 0x1p-49) << c.What;
        EXPECT_NEAR(unit.Value().z, exact.z, 0x1p-49) << c.What;
    }
}

// Where the sign of N . L or of V . R is not certain the term is left to the
// exact loop: both signs decide what it adds.
TEST(ShadingBounds, LightTermLeavesUncertainSignsAlone) {
    const VECTOR_3D N{0, 0, 1};
    const VECTOR_3D V{0, 0, 1};
    EXPECT_TRUE(ApproximateLightTerm(N, {0, 0.6, 0.8}, V, {1, 1, 1}, 50).IsCertain());
    // A grazing light.
    EXPECT_FALSE(ApproximateLightTerm(N, {1, 0, 1e-15}, V, {1, 1, 1}, 50).IsCertain());
    // L at 45 degrees and V along it: R = (0, -h, h) is at right angles to V.
    const double h = std::sqrt(0.5);
    EXPECT_FALSE(ApproximateLightTerm(N, {0, h, h}, {0, h, h}, {1, 1, 1}, 50).IsCertain());
    EXPECT_FALSE(ApproximateLightTerm(N, {kNaN, 0, 1}, V, {1, 1, 1}, 50).IsCertain());
    // Each sign alone in doubt: N . L near 0 with V . R at 0.6, and V . R near 0 with N . L at 0.8.
    EXPECT_FALSE(ApproximateLightTerm(N, {1, 0, 1e-15}, {-0.6, 0, 0.8}, {1, 1, 1}, 50).IsCertain());
    EXPECT_FALSE(ApproximateLightTerm(N, {0, 0.6, 0.8}, {1, 0, 1e-15}, {1, 1, 1}, 50).IsCertain());
    EXPECT_TRUE(NormalWithinBounds({0, 0.6, -0.8}));
    EXPECT_FALSE(NormalWithinBounds({0, 0, 1.1}));
    EXPECT_FALSE(NormalWithinBounds({0, 0.5, 0.5}));
    EXPECT_FALSE(NormalWithinBounds({kNaN, 0, 1}));
}

// Wherever the double term is certain it lies within its bound of the exact
// one: for normals off unit length by anything from a rounding to what the
// bounds accept, so that the mirror direction's squared length lies at every
// distance from 1, and exponents and colours at both ends of their range.
TEST(ShadingBounds, LightTermLiesWithinItsBound) {
    Random random(71);
    const int32_t exponents[] = {1, 2, 50, 1000};
    const VECTOR_3D colors[] = {{1, 1, 1}, {0.03, 0.09, 0.06}, {-0.5, 3000, 0}};
    int certain = 0;
    for (int i = 0; i < 40000; ++i) {
        VECTOR_3D N = RandomUnitDirection(random);
        const double offUnit =
            std::pow(10.0, random.Uniform(-16, -2.3)) * (random.Chance(0.5) ? 1 : -1);
        N = Scale(1 + offUnit, N);
        if (!NormalWithinBounds(N)) continue;
        const VECTOR_3D L = RandomUnitDirection(random), V = RandomUnitDirection(random);
        const int32_t n = exponents[i % 4];
        const VECTOR_3D& c = colors[i % 3];
        const Certain<VECTOR_3D> term = ApproximateLightTerm(N, L, V, c, n);
        if (!term.IsCertain()) continue;
        ++certain;
        const VECTOR_3D exact = LightTerm(N, L, V, c, n);
        const VECTOR_3D error = LightTermError(c, n);
        ASSERT_TRUE(Within(term.Value().x, error.x, exact.x)) << i << " " << offUnit;
        ASSERT_TRUE(Within(term.Value().y, error.y, exact.y)) << i << " " << offUnit;
        ASSERT_TRUE(Within(term.Value().z, error.z, exact.z)) << i << " " << offUnit;
    }
    EXPECT_GT(certain, 30000);
}

// Only a bound that lies within one byte gives it; the ends saturate.
TEST(ShadingBounds, PixelValueOnlyWhereTheBoundFitsOneByte) {
    struct Case {
        double Value;
        double Error;
        bool Decided;
        uint8_t Byte;
    };
    const Case cases[] = {
        {0.5, 1e-12, true, 127},
        {0.5, 0.01, false, 0},
        {100.0 / 255, 1e-12, false, 0},  // on a step of the conversion
        {-0.2, 1e-12, true, 0},
        {0.0, 1e-12, true, 0},
        {1.0, 1e-12, false, 0},
        {7.5, 0.1, true, 255},
        {kNaN, 0, false, 0},
        {0.5, kNaN, false, 0},
        {INFINITY, 0, false, 0},
    };
    for (const Case& c : cases) {
        std::feclearexcept(FE_ALL_EXCEPT);
        const BoundedColor color{{c.Value, 0.3, 0.3}, {c.Error, 0, 0}};
        const Certain<uint32_t> value = BoundedPixelValue(color);
        ASSERT_EQ(value.IsCertain(), c.Decided) << c.Value << " +- " << c.Error;
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.Value;
        if (!c.Decided) continue;
        EXPECT_EQ(value.Value(), PixelValue({c.Value, 0.3, 0.3})) << c.Value;
        EXPECT_EQ(RedOf(value.Value()), c.Byte) << c.Value;
    }
}

VECTOR_3D RandomColor(Random& random, double largest) {
    const auto channel = [&] {
        if (random.Chance(0.1)) return double(random.Integer(0, 1));
        return random.Uniform(random.Chance(0.05) ? -0.5 : 0.0, largest);
    };
    return {channel(), channel(), channel()};
}

// Random scenes of coloured spheres, reflections everywhere, lights of many
// colours, inside spheres and on them, and exponents from 1 to 1000.
SceneTables ColouredScene(Random& random, int s) {
    SceneTables scene = RandomScene(random, random.Integer(1, 40), s % 4 == 3);
    for (auto& object : scene.Objects) object->SetColor(RandomColor(random, 1.5));
    const int lights = random.Integer(0, 4);
    for (int i = 0; i < lights; ++i) {
        VECTOR_3D position = random.Point(500);
        const SPHERE* sphere = dynamic_cast<const SPHERE*>(scene.Objects[0].get());
        if (sphere != nullptr && random.Chance(0.2)) position = sphere->GetCenter();
        const double largest = random.Chance(0.1) ? 3000.0 : 1.2;
        scene.Lights.push_back({position, RandomColor(random, largest)});
    }
    return scene;
}

// Many dim lights over dark spheres: the first lights' terms reach the
// colour shrunk by the object's colour at every later light, and some are
// left out of the bounded loop.
SceneTables ManyDimLightsScene(Random& random, int s) {
    SceneTables scene = RandomScene(random, random.Integer(1, 40), s % 4 == 3);
    for (auto& object : scene.Objects) object->SetColor(RandomColor(random, 0.7));
    const int lights = random.Integer(12, 40);
    for (int i = 0; i < lights; ++i) {
        scene.Lights.push_back({random.Point(3000), RandomColor(random, 0.12)});
    }
    return scene;
}

struct SceneFamily {
    const char* What;
    SceneTables (*Make)(Random& random, int s);
    int Scenes;
};

const SceneFamily kFamilies[] = {
    {"coloured", ColouredScene, 160},
    {"many dim lights", ManyDimLightsScene, 16},
};

int32_t ExponentOf(int s) {
    const int32_t exponents[] = {5, 50, 100, 1, 1000, 37};
    return exponents[s % 6];
}

[[gnu::noinline]] bool BoundedColorOf(const Tracer& tracer, const RAY& ray, BoundedColor& color,
                                      int& faults) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const bool bounded = tracer.TraceBounded(ray, kTraceDepth, color);
    faults = std::fetestexcept(kFaultFlags);
    return bounded;
}

// Wherever the bounded trace answers, the exact colour lies within its bound
// and it raised exactly the exact trace's flags; it answers for nearly every
// pixel that hits something.
void ExpectExactColoursWithinTheBound(const SceneFamily& family) {
    Random random(2027);
    int pixels = 0, bounded = 0, failures = 0;
    for (int s = 0; s < family.Scenes; ++s) {
        const SceneTables scene = family.Make(random, s);
        const Tracer accelerated(scene, ExponentOf(s));
        for (int y = -150; y < 150; y += 6) {
            for (int x = -150; x < 150; x += 6) {
                const RAY ray{{double(x), double(y), double(kEyePlaneZ)}, {0, 0, -1}};
                BoundedColor color;
                int faults = 0;
                VECTOR_3D point, normal;
                int32_t index = 0;
                const bool hit = accelerated.FindNearestHit(ray, point, normal, index);
                pixels += hit;
                if (!BoundedColorOf(accelerated, ray, color, faults)) continue;
                bounded += hit;
                const TraceResult exact = TraceColor(accelerated, ray, kTraceDepth);
                const bool ok = Within(color.Value.x, color.Error.x, exact.Color.x) &&
                                Within(color.Value.y, color.Error.y, exact.Color.y) &&
                                Within(color.Value.z, color.Error.z, exact.Color.z) &&
                                faults == exact.Faults;
                if (!ok && ++failures <= 5) ADD_FAILURE() << "scene " << s << ": " << Describe(ray);
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(bounded, pixels * 3 / 4) << "of " << pixels << " pixels that hit";
}

TEST(BoundedTrace, ExactColourLiesWithinTheBound) {
    for (const SceneFamily& family : kFamilies) {
        SCOPED_TRACE(family.What);
        ExpectExactColoursWithinTheBound(family);
    }
}

// The pixels themselves, fallback and faults included, against the reference.
void ExpectPixelsAndFaultsOfTheReference(const SceneFamily& family) {
    Random random(4099);
    int differences = 0;
    for (int s = 0; s < family.Scenes / 2; ++s) {
        const SceneTables scene = family.Make(random, s);
        const Tracer reference(scene, ExponentOf(s), HitSearch::Reference);
        const Tracer accelerated(scene, ExponentOf(s));
        for (int y = -150; y < 150; y += 14) {
            uint32_t expected[32], actual[32];
            for (int x = -150; x < 150; x += 32) {
                const bool expectedClean = TracePixelRun(reference, x, y, 32, expected);
                const bool actualClean = TracePixelRun(accelerated, x, y, 32, actual);
                const bool same = expectedClean == actualClean &&
                                  (!expectedClean || std::equal(expected, expected + 32, actual));
                if (!same && ++differences <= 5) {
                    ADD_FAILURE() << "scene " << s << ": run at " << x << ", " << y;
                }
                for (int i = 0; i < 32 && !expectedClean; ++i) {
                    const auto faultOf = [&](const Tracer& tracer) {
                        try {
                            return std::pair(RenderPixel(tracer, x + i, y, i, 0), FloatFault::None);
                        } catch (const RenderError& error) {
                            return std::pair(0u, error.Fault);
                        }
                    };
                    if (faultOf(reference) != faultOf(accelerated) && ++differences <= 5) {
                        ADD_FAILURE() << "scene " << s << ": pixel " << x + i << ", " << y;
                    }
                }
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(BoundedTrace, PixelsAndFaultsMatchTheReference) {
    for (const SceneFamily& family : kFamilies) {
        SCOPED_TRACE(family.What);
        ExpectPixelsAndFaultsOfTheReference(family);
    }
}

// The lights left out at a hit are the first ones whose terms, shrunk by the
// object's colour at every later light, add up to no more than the budget in
// any channel; none where a channel passes on all of its colour or more.
TEST(LightsLeftOut, OnlyTheFirstLightsTheColourCannotFeel) {
    struct Case {
        const char* What;
        VECTOR_3D Object;
        VECTOR_3D Light;  // the colour of each of the 30 lights
        int32_t LeftOut;
    };
    // 0.083 0.3^k, summed from k = K on, is 0.083 0.3^K / 0.7: within
    // 2^-18 from K = 9, the light 30 - 9 = 21 on.
    const Case cases[] = {
        {"dark", {0.3, 0.3, 0.3}, {0.1, 0.1, 0.1}, 22},
        {"dark, negative light", {0.3, 0.3, 0.3}, {-0.1, 0.1, -0.1}, 22},
        {"black", {0, 0, 0}, {0.1, 0.1, 0.1}, 30},
        {"one channel passes all on", {0.3, 1, 0.3}, {0.1, 0.1, 0.1}, 0},
        {"a channel dark, its light bright", {0.3, 0.9, 0.9}, {0.1, 0, 0}, 22},
        {"brighter than its light", {2, 0, 0}, {0.1, 0.1, 0.1}, 0},
        {"white", {1, 1, 1}, {0.01, 0.01, 0.01}, 0},
        {"white, lights far too dim to see", {1, 1, 1}, {1e-9, 1e-9, 1e-9}, 30},
    };
    for (const Case& c : cases) {
        SceneTables scene;
        AddSphere(scene, {0, 0, 0}, 10);
        scene.Objects[0]->SetColor(c.Object);
        scene.Lights.assign(30, {{0, 0, 400}, c.Light});
        std::feclearexcept(FE_ALL_EXCEPT);
        const std::vector<LightsLeftOut> byObject = LightsLeftOutByObject(scene);
        const LightsLeftOut leftOut = byObject.empty() ? LightsLeftOut{} : byObject[0];
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.What;
        EXPECT_EQ(leftOut.Count, c.LeftOut) << c.What;
        EXPECT_LE(leftOut.Width.x, kLeftOutWidth) << c.What;
        EXPECT_LE(leftOut.Width.y, kLeftOutWidth) << c.What;
        EXPECT_LE(leftOut.Width.z, kLeftOutWidth) << c.What;
    }
    // Enough of the many-light scenes' spheres leave lights out to test them.
    Random random(3001);
    int objects = 0, leaving = 0;
    for (int s = 0; s < 10; ++s) {
        const SceneTables scene = ManyDimLightsScene(random, s);
        for (const LightsLeftOut& leftOut : LightsLeftOutByObject(scene)) {
            ++objects;
            leaving += leftOut.Count > 0;
        }
    }
    EXPECT_GT(leaving, objects / 3) << "of " << objects;
}

// A light is left out only where no step the exact loop takes for it can
// fault: a light far beyond the bounds ahead of many that a black sphere
// cannot feel still overflows in the exact loop, and so in the bounded one.
TEST(LightsLeftOut, OnlyWhereNoSearchCanFault) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 50);
    scene.Objects[0]->SetColor({0, 0, 0});
    scene.Lights.push_back({{1e300, 0, 0}, {0.1, 0.1, 0.1}});
    for (int i = 0; i < 20; ++i) scene.Lights.push_back({{0, 0, 400}, {0.1, 0.1, 0.1}});
    const std::vector<LightsLeftOut> byObject = LightsLeftOutByObject(scene);
    ASSERT_EQ(byObject.size(), 1u);
    ASSERT_EQ(byObject[0].Count, 21);
    const Tracer reference(scene, 50, HitSearch::Reference);
    const Tracer accelerated(scene, 50);
    const auto faultOf = [](const Tracer& tracer) {
        try {
            RenderPixel(tracer, 0, 0, 0, 0);
            return FloatFault::None;
        } catch (const RenderError& error) {
            return error.Fault;
        }
    };
    EXPECT_EQ(faultOf(reference), FloatFault::Overflow);
    EXPECT_EQ(faultOf(accelerated), FloatFault::Overflow);
}

// Colours beyond the bounds' range, or filters that would grow the bound too
// far, leave every pixel to the exact loop.
TEST(BoundedTrace, ColoursBeyondTheRangeAreTracedExactly) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 50);
    scene.Lights.push_back({{0, 0, 400}, {0x1p17, 1, 1}});
    const Tracer accelerated(scene, 50);
    BoundedColor color;
    EXPECT_FALSE(accelerated.TraceBounded({{0, 0, 300}, {0, 0, -1}}, kTraceDepth, color));
    const Tracer badExponent(scene, 0);
    EXPECT_FALSE(badExponent.TraceBounded({{0, 0, 300}, {0, 0, -1}}, kTraceDepth, color));
    // Each light's filter multiplies the bound by the object's colour.
    scene.Lights.assign(5, {{0, 0, 400}, {1, 1, 1}});
    scene.Objects[0]->SetColor({1000, 1, 1});
    const Tracer brightFilter(scene, 50);
    EXPECT_FALSE(brightFilter.TraceBounded({{0, 0, 300}, {0, 0, -1}}, kTraceDepth, color));
    scene.Lights.resize(3);
    const Tracer fewerLights(scene, 50);
    EXPECT_TRUE(fewerLights.TraceBounded({{0, 0, 300}, {0, 0, -1}}, kTraceDepth, color));
}

}  // namespace
