// Shadow rays the accelerated tracer decides without the full search.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "support/search_comparison.h"
#include "tracer/own_sphere_shadow.h"

namespace {

using namespace accel_support;

// The ray starts at the light and runs towards P: a light at (0, 0, 500) and P at (0, 0, -30) give
// the direction (0, 0, -1).
RAY ShadowRayTowards(const VECTOR_3D& light, const VECTOR_3D& P) {
    VECTOR_3D L = Subtract(light, P);
    Normalize(L);
    return {light, Scale(-1.0, L)};
}

// Only a far side well behind the entry of the shadow ray is certain; nothing
// it is asked raises a flag of its own.
TEST(OwnSphereShadow, DecidesOnlyCertainCases) {
    struct Case {
        const char* What;
        VECTOR_3D Center;
        double Radius;
        VECTOR_3D Light;
        VECTOR_3D P;
        bool Shadowed;
    };
    // 2^21, or 2097152, which the cases expect to be refused as a coordinate and as a radius.
    const double huge = 0x1p21;
    // False means undecided, not lit: P in the chord case lies at the far end of a chord of 10,
    // behind the sphere as seen from the light, and false is still expected.
    const Case cases[] = {
        {"far side", {0, 0, 0}, 30, {0, 0, 500}, {0, 0, -30}, true},
        {"far side, negative radius", {0, 0, 0}, -30, {0, 0, 500}, {0, 0, -30}, true},
        {"far side, oblique", {10, -20, -400}, 40, {-400, -400, 500}, {30, 0, -440}, true},
        {"lit side", {0, 0, 0}, 30, {0, 0, 500}, {0, 0, 30}, false},
        {"near the terminator", {0, 0, 0}, 30, {0, 0, 500}, {30, 0, -0.5}, false},
        {"chord below 12", {0, 0, 0}, 5, {0, 0, 500}, {0, 0, -5}, false},
        {"light inside the sphere", {0, 0, 0}, 30, {0, 0, 10}, {0, 0, -30}, false},
        {"coordinates beyond the bounds", {huge, 0, 0}, 30, {huge, 0, 500}, {huge, 0, -30}, false},
        {"radius beyond the bounds", {0, 0, 0}, huge, {0, 0, 3 * huge}, {0, 0, -huge}, false},
        {"light not a number", {0, 0, 0}, 30, {kNaN, 0, 500}, {0, 0, -30}, false},
    };
    for (const Case& c : cases) {
        SPHERE sphere;
        sphere.SetCenter(c.Center);
        sphere.SetRadius(c.Radius);
        const RAY ray = ShadowRayTowards(c.Light, c.P);
        // Cleared after the ray is built, so that flags from its normalizing are not counted in
        // the check below.
        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(ShadowedByOwnSphere(sphere, ray, c.P), c.Shadowed) << c.What;
        EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << c.What;
    }
}

// Pairs the colour with the fault flags this one trace raised; the colour is computed before the
// flags are read.
[[gnu::noinline]] std::pair<VECTOR_3D, int> TraceColor(const Tracer& tracer, const RAY& ray) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const VECTOR_3D color = tracer.Trace(ray, 1);
    return {color, std::fetestexcept(kFaultFlags)};
}

// Large, overlapping and touching spheres lit from all sides, lights inside
// and on spheres: every pixel of a small picture over them, and so every
// shadow ray from a surface, against the reference.
TEST(AcceleratedShadows, TraceColoursMatchTheReference) {
    // One generator runs through all scenes, so a draw added or removed shifts the scenes after
    // it.
    Random random(97);
    int differences = 0, pixels = 0;
    for (int s = 0; s < 40; ++s) {
        SceneTables scene;
        const int count = random.Integer(1, 25);
        for (int i = 0; i < count; ++i) {
            // The first sphere has no predecessor; testing i first keeps back() from being called
            // on an empty table.
            const bool touching = i > 0 && random.Chance(0.3);
            const SPHERE* previous =
                touching ? static_cast<const SPHERE*>(scene.Objects.back().get()) : nullptr;
            const double radius = random.Chance(0.2) ? random.Uniform(0.5, 8)
                                                     : double(random.Integer(8, 90));
            VECTOR_3D center = random.Point(150);
            // The centers lie the sum of the absolute radii apart along x: a previous sphere at x
            // = 10 with radius -20 and a new radius of 30 give x = 60, and the two meet at x = 30.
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
            if (i == 2 && random.Chance(0.3)) {  // on the surface
                position = sphere.GetCenter();
                position.z += std::fabs(sphere.GetRadius());
            }
            scene.Lights.push_back({position, {0.8, 0.7, 0.6}});
        }
        // The product is taken before the remainder, so the argument stays within 5 to 100: s = 13
        // gives 96 and s = 14 gives 7.
        const Tracer reference(scene, 5 + 7 * s % 96, HitSearch::Reference);
        const Tracer accelerated(scene, 5 + 7 * s % 96);
        // 75 by 75 rays a scene, 225000 in all.
        for (int y = -150; y < 150; y += 4) {
            for (int x = -150; x < 150; x += 4) {
                const RAY ray{{double(x), double(y), 300}, {0, 0, -1}};
                const auto expected = TraceColor(reference, ray);
                const auto actual = TraceColor(accelerated, ray);
                ++pixels;
                // The counter goes up only where the colour's bits or the flags differ; the first
                // five differences are printed and the rest still counted.
                if ((!SameBits(expected.first, actual.first) || expected.second != actual.second) &&
                    ++differences <= 5) {
                    ADD_FAILURE() << "scene " << s << ": " << Describe(ray);
                }
            }
        }
    }
    EXPECT_EQ(differences, 0) << "of " << pixels << " pixels";
}

}  // namespace
