// Faulting spheres in every search, and Trace colours against the reference.
#include <gtest/gtest.h>

#include <cfenv>
#include <limits>
#include <utility>

#include "support/search_comparison.h"

namespace {

using namespace accel_support;

// A sphere whose test faults for every ray must fault in both searches.
TEST(AcceleratedSearchFaults, FaultingSpheresAreTestedByEverySearch) {
    // Each entry puts a NaN, an infinity or a magnitude too large to square into the centre or the
    // radius: 1e200 squared would be 1e400, past the largest double of about 1.8e308.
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
        // Equal results alone would also hold if both searches passed over the sphere, so one
        // fixed ray down the z axis must really raise a fault flag.
        const SearchResult result = Search(Tracer(scene, 50), {{0, 0, 300}, {0, 0, -1}});
        EXPECT_NE(result.Faults, 0) << "radius " << radius;
    }
}

// The reference traces the reflection anew for every light; the others once.
TEST(AcceleratedTrace, GivesTheReferenceColoursAndFaults) {
    Random random(41);
    int differences = 0;
    for (int s = 0; s < 120; ++s) {
        SceneTables scene = RandomScene(random, random.Integer(1, 50), s % 3 == 2);
        // Whatever lights the random scene has, this one makes sure that the list is not empty.
        scene.Lights.push_back({{-400, -400, 500}, {1, 1, 1}});
        // Runs from 5 to 100 and then starts over: scene 95 gets 100, scene 96 gets 5 again.
        const int32_t exponent = 5 + s % 96;
        const Tracer reference(scene, exponent, HitSearch::Reference);
        const Tracer exhaustive(scene, exponent, HitSearch::Exhaustive);
        const Tracer accelerated(scene, exponent);
        for (int i = 0; i < 60; ++i) {
            // Even rays start at z = 300 on whole x and y and run straight down the z axis at
            // depth 1; odd ones start anywhere, in a random direction, at depth 2.
            const bool primary = i % 2 == 0;
            const RAY ray = primary ? RAY{{double(random.Integer(-150, 150)),
                                           double(random.Integer(-150, 150)), 300},
                                          {0, 0, -1}}
                                    : RAY{random.Point(300), RandomDirection(random)};
            const int32_t depth = primary ? 1 : 2;
            const TraceResult expected = TraceColor(reference, ray, depth);
            for (const Tracer* tracer : {&exhaustive, &accelerated}) {
                const TraceResult actual = TraceColor(*tracer, ray, depth);
                // The fault flags count as much as the colour: a tracer with the right colour but
                // other flags still differs.
                const bool same =
                    SameBits(expected.Color, actual.Color) && expected.Faults == actual.Faults;
                // The count goes up only on a difference, and each of the first five fails the
                // test by itself, so the limit shortens the output without hiding a failure.
                if (!same && ++differences <= 5) {
                    ADD_FAILURE() << "scene " << s
                                  << (tracer == &exhaustive ? " exhaustive: " : " accelerated: ")
                                  << Describe(ray);
                }
            }
        }
    }
}

}  // namespace
