// The accelerator's memory and its shortcut for the truncated axis distance.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "support/search_comparison.h"
#include "tracer/accelerated_search.h"
#include "tracer/fast_truncated_distance.h"

namespace {

using namespace accel_support;

TEST(AcceleratedSearchMemory, StaysUnderOneKibPerSphere) {
    Random random(51);
    for (const int count : {1, 8, 60, 1000, 5000}) {
        SceneTables scene;
        for (int i = 0; i < count; ++i) AddSphere(scene, random.Point(300), random.Uniform(1, 30));
        for (int i = 0; i < 5; ++i) scene.Lights.push_back({random.Point(500), {1, 1, 1}});
        const AcceleratedSearch accelerator(scene);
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
        values.push_back(std::nextafter(whole, 1e9));
        values.push_back(std::nextafter(whole, -1e9));
        values.push_back(whole + random.Uniform(-1e-12, 1e-12));
        values.push_back(random.Uniform(-3e9, 3e9));
        values.push_back(random.Uniform(-1, 1) * 1e-300);
    }
    int differences = 0;
    for (int i = 0; i < 40000; ++i) {
        const auto pick = [&] { return values[random.Integer(0, int(values.size()) - 1)]; };
        const VECTOR_3D a{pick(), pick(), pick()}, b{pick(), pick(), pick()};
        if (FastTruncatedDistance(a, b) != TruncatedDistance(a, b) && ++differences <= 5) {
            ADD_FAILURE() << "a.x " << a.x << " b.x " << b.x;
        }
    }
}

}  // namespace
