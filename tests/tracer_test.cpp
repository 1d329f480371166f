#include "tracer/tracer.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "support/scene_builders.h"
#include "support/vector_expectations.h"
#include "tracer/light_loop.h"
#include "tracer/pass/pixel.h"
#include "tracer/shading.h"
#include "tracer/truncated_distance.h"

namespace {

// An object whose hits a test scripts: it answers only the rays it is told to.
class ScriptedObject : public OBJECT_3D {
  public:
    using Answer = std::function<bool(const RAY&, VECTOR_3D&, VECTOR_3D&)>;
    explicit ScriptedObject(Answer answer) : Respond(std::move(answer)) {}
    bool Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) override {
        ++Calls;
        return Respond(ray, point, normal);
    }
    Answer Respond;
    int Calls = 0;
};

const RAY kDownFrom300{{0, 0, 300}, {0, 0, -1}};

TEST(NearestHit, EmptyTableGivesBackground) {
    const SceneTables scene;
    const Tracer tracer(scene, 50);
    ExpectSameVector(tracer.Trace(kDownFrom300, 1), kBackgroundColor);
    VECTOR_3D point, normal{7, 7, 7};
    int32_t index = 42;
    EXPECT_FALSE(tracer.FindNearestHit(kDownFrom300, point, normal, index));
    ExpectSameVector(point, kFarPoint);
    ExpectSameVector(normal, {7, 7, 7});
    EXPECT_EQ(index, 42);
}

// Hits 289.8 and 289.1 units away truncate to the same distance: the lower
// index wins, whichever sphere is really nearer.
TEST(NearestHit, TruncatedDistanceTieGoesToLowerIndex) {
    for (bool farFirst : {true, false}) {
        SceneTables scene;
        const double first = farFirst ? 10.2 : 10.9, second = farFirst ? 10.9 : 10.2;
        AddSphere(scene, {0, 0, 0}, first);
        AddSphere(scene, {0, 0, 0}, second);
        AddSphere(scene, {0, 0, 0}, 11.5);  // 288.5 away: strictly nearer, taken although last
        VECTOR_3D point, normal;
        int32_t index = -1;
        ASSERT_TRUE(Tracer(scene, 50).FindNearestHit(kDownFrom300, point, normal, index));
        EXPECT_EQ(index, 2);
        scene.Objects.pop_back();
        ASSERT_TRUE(Tracer(scene, 50).FindNearestHit(kDownFrom300, point, normal, index));
        EXPECT_EQ(index, 0);
        EXPECT_NEAR(point.z, first, 1e-12);
        EXPECT_NEAR(normal.z, 1.0, 1e-12);
    }
}

TEST(NearestHit, NothingAtOrBeyondTheFarPointIsSeen) {
    const RAY fromOrigin{{0, 0, 0}, {0, 0, -1}};
    struct Case {
        double centerZ, radius;
        bool seen;
    };
    const Case cases[] = {
        {-2999000.0, 50.0, true},   // hit 2998950 away: nearer than the far point's 3e6
        {-3000050.0, 50.0, false},  // hit exactly at 3e6: not below it
        {-3000100.0, 50.0, false},  // beyond
        {-5e9, 1e9, false},         // an axis difference beyond 32 bits never counts
    };
    for (const Case& c : cases) {
        SceneTables scene;
        AddSphere(scene, {0, 0, c.centerZ}, c.radius);
        VECTOR_3D point, normal;
        int32_t index = -1;
        EXPECT_EQ(Tracer(scene, 50).FindNearestHit(fromOrigin, point, normal, index), c.seen)
            << c.centerZ;
    }
}

TEST(TruncatedDistance, WholeUnitsAndUnfitValues) {
    EXPECT_EQ(TruncatedDistance({0, 0, 0}, kFarPoint), 3000000);
    EXPECT_EQ(TruncatedDistance({0.9, -0.9, 0.5}, {0, 0, 0}), 0);
    EXPECT_EQ(TruncatedDistance({-1.5, 2.99, 0}, {0, 0, 0}), 3);
    EXPECT_EQ(TruncatedDistance({2147483647.5, 0, 0}, {0, 0, 0}), 2147483647);
    EXPECT_EQ(TruncatedDistance({2147483648.0, 0, 0}, {0, 0, 0}), kUnfitDistance);
    EXPECT_EQ(TruncatedDistance({-2147483648.5, 0, 0}, {0, 0, 0}), kUnfitDistance);
    EXPECT_EQ(TruncatedDistance({2e9, 2e9, 0}, {0, 0, 0}), kUnfitDistance);  // sum overflows
}

// The truncation must agree with the x87 conversion it replaces on the values
// where rounding to double could mislead it: Extended values a step or so off
// a whole number (the double nearest them is that number), halves, and values
// with random low mantissa bits, at every magnitude up to the limit.
TEST(TruncatedDistance, TruncationTowardZeroMatchesTheX87Conversion) {
    std::vector<Extended> values = {0.0L, 0.5L, 0.999L, 2147483647.75L, 2147483648.0L};
    for (Extended whole = 1; whole < 4294967296.0L; whole *= 3) {
        for (const Extended base : {whole, whole + 0.5L, std::floor(whole / 7)}) {
            Extended below = base, above = base;
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, Extended(0));
                above = std::nextafter(above, Extended(1e10));
                values.insert(values.end(), {below, base, above});
            }
        }
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::ldexp(Extended(random()) / 0x1p64L, int(random() % 33)));
    }
    for (const Extended value : values) {
        for (const Extended signedValue : {value, -value}) {
            SCOPED_TRACE(::testing::Message() << std::hexfloat << signedValue);
            EXPECT_EQ(TruncatedTowardZero(signedValue), int64_t(signedValue));
        }
    }
}

TEST(Shading, AmbientAndReflectionWeight) {
    const VECTOR_3D ambient = AmbientTerm();
    EXPECT_EQ(ambient.x, double(Extended(0.15) * 0.1));
    ExpectSameVector(ambient, {ambient.x, ambient.x, ambient.x});
    ExpectSameVector(ReflectionWeight({1, 0.5, 0}), {0.2, 0.1, 0});
}

TEST(Shading, LightTerm) {
    struct Case {
        VECTOR_3D N, L, V;
        int32_t exponent;
        double expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 5, 0.8},
        {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, 100, 0.8},
        {{0, 0, 1}, {0.6, 0, 0.8}, {0, 0, 1}, 2, 0.48 + 0.2 * 0.64},
        {{0, 0, 1}, {0.6, 0, 0.8}, {0, 0, 1}, 0, 0.48 + 0.2},   // b^0 is 1
        {{0, 0, 1}, {0.6, 0, -0.8}, {-0.6, 0, -0.8}, 50, 0.2},  // behind, still a highlight
        {{0, 0, 1}, {0, 0, -1}, {0, 0, 1}, 50, 0.0},            // nothing at all
    };
    for (const Case& c : cases) {
        const VECTOR_3D term = LightTerm(c.N, c.L, c.V, {1, 1, 1}, c.exponent);
        EXPECT_NEAR(term.x, c.expected, 1e-15) << c.exponent;
        ExpectSameVector(term, {term.x, term.x, term.x});
    }
    const VECTOR_3D tinted = LightTerm({0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0.5, 0}, 50);
    EXPECT_NEAR(tinted.y, 0.4, 1e-15);
    EXPECT_EQ(tinted.z, 0.0);
}

TEST(Trace, HitWithoutLightsIsAmbientAtAnyDepth) {
    SceneTables scene;
    AddSphere(scene, {0, 0, 0}, 50, {0.2, 0.9, 0.4});
    for (int32_t depth : {-1, 0, 1, 3}) {
        ExpectSameVector(Tracer(scene, 50).Trace(kDownFrom300, depth), AmbientTerm());
    }
}

// The shadow ray from a light at (0, 0, 200) towards P = (0, 0, 50) meets a
// scripted blocker first: 0.9 above P still lights P, 1.0 above shadows it.
TEST(Trace, ShadowToleranceIsUnderOneUnitOnEveryAxis) {
    const VECTOR_3D lightPosition{0, 0, 200};
    const VECTOR_3D color{0.5, 0.5, 0.5};
    const VECTOR_3D ambientOnly = Multiply(AmbientTerm(), color);
    const VECTOR_3D lit = Multiply(
        Add(AmbientTerm(), LightTerm({0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 1, 1}, 50)), color);
    for (const auto& [blockerZ, expected] : {std::pair{50.9, lit}, std::pair{51.0, ambientOnly}}) {
        SceneTables scene;
        AddSphere(scene, {0, 0, 0}, 50, color);
        const double z = blockerZ;
        scene.Objects.push_back(std::make_unique<ScriptedObject>(
            [&, z](const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) {
                if (ray.Origin.z != lightPosition.z) return false;
                point = {0, 0, z};
                normal = {0, 0, 1};
                return true;
            }));
        AddLight(scene, lightPosition);
        ExpectSameVector(Tracer(scene, 50).Trace(kDownFrom300, 0), expected);
    }
}

// With two lights every iteration adds its term, filters the whole sum and
// adds the reflection again: ((A + T0) * C + W + T1) * C + W.
TEST(Trace, EachLightFiltersTheSumAndAddsTheReflection) {
    SceneTables scene;
    const VECTOR_3D C{0.5, 0.8, 1.0};
    AddSphere(scene, {0, 0, 0}, 50, C);
    AddSphere(scene, {0, 0, 600}, 200, {0.3, 0.6, 0.9});  // what the reflected ray meets
    AddLight(scene, {-100, 50, 300}, {1, 0.9, 0.8});
    AddLight(scene, {200, -80, 250}, {0.4, 0.4, 1});
    const Tracer tracer(scene, 20);

    const RAY ray{{3, 4, 300}, {0, 0, -1}};
    VECTOR_3D P, N;
    int32_t k = -1;
    ASSERT_TRUE(tracer.FindNearestHit(ray, P, N, k));
    ASSERT_EQ(k, 0);
    VECTOR_3D V{0, 0, 1};
    auto lightDirection = [&](int i) {
        VECTOR_3D L = Subtract(scene.Lights[i].Position, P);
        Normalize(L);
        return L;
    };
    const VECTOR_3D T0 = LightTerm(N, lightDirection(0), V, scene.Lights[0].Color, 20);
    const VECTOR_3D T1 = LightTerm(N, lightDirection(1), V, scene.Lights[1].Color, 20);
    const double m = double(Dot(V, N));
    const VECTOR_3D R = Subtract(Scale(2.0 * m, N), V);
    const VECTOR_3D W = ReflectionWeight(tracer.Trace({Add(P, Scale(double(kEpsilon), R)), R}, 0));
    ASSERT_NE(W.x, ReflectionWeight(kBackgroundColor).x) << "the reflected ray should hit";

    VECTOR_3D expected = Add(Multiply(Add(AmbientTerm(), T0), C), W);
    expected = Add(Multiply(Add(expected, T1), C), W);
    ExpectSameVector(tracer.Trace(ray, 1), expected);

    // Depth 0 traces no reflection but still filters once per light.
    const VECTOR_3D unreflected = Multiply(Add(Multiply(Add(AmbientTerm(), T0), C), T1), C);
    ExpectSameVector(tracer.Trace(ray, 0), unreflected);
}

TEST(Trace, ReflectionIsTracedOncePerHitAndNotAtDepthZero) {
    for (int32_t depth : {0, 1}) {
        SceneTables scene;
        AddSphere(scene, {0, 0, 0}, 50);
        auto probe = std::make_unique<ScriptedObject>(
            [](const RAY&, VECTOR_3D&, VECTOR_3D&) { return false; });
        ScriptedObject* counter = probe.get();
        scene.Objects.push_back(std::move(probe));
        for (int i = 0; i < 3; ++i) AddLight(scene, {100.0 * i, 0, 300});
        Tracer(scene, 50).Trace(kDownFrom300, depth);
        // The primary search and three shadow searches; at depth 1 one more
        // for the reflected ray, which leaves upwards and meets nothing.
        EXPECT_EQ(counter->Calls, depth == 0 ? 4 : 5);
    }
}

TEST(Trace, LightAtTheHitPointAddsNothingAndDoesNotFault) {
    SceneTables scene;
    const VECTOR_3D C{0.5, 0.5, 0.5};
    AddSphere(scene, {0, 0, 0}, 50, C);
    AddLight(scene, {0, 0, 50});  // exactly where the primary ray hits
    std::feclearexcept(FE_ALL_EXCEPT);
    const VECTOR_3D color = Tracer(scene, 50).Trace(kDownFrom300, 0);
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    ExpectSameVector(color, Multiply(AmbientTerm(), C));
}

TEST(Pixel, ChannelConversionSaturates) {
    const std::pair<double, int> cases[] = {
        {1.0, 255}, {0.3, 76}, {0.015, 3},   {1.5, 255},  {-0.1, 0},
        {0.6, 152}, {0.0, 0},  {1e300, 255}, {-1e300, 0}, {254.9 / 255, 254},
    };
    for (const auto& [component, channel] : cases) {
        EXPECT_EQ(ChannelValue(component), channel) << component;
    }
    EXPECT_EQ(PixelValue({1.0, 0.3, 0.015}), 255u + 256u * 76 + 65536u * 3);
}

}  // namespace
