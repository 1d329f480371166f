#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "geometry/vector_3d.h"
#include "support/vector_expectations.h"

namespace {

TEST(Vectors, ComponentWiseOperations) {
    const VECTOR_3D a{1, 2, 3}, b{4, -5, 6.5};
    ExpectVector(Add(a, b), 5, -3, 9.5);
    ExpectVector(Subtract(a, b), -3, 7, -3.5);
    ExpectVector(Scale(2, a), 2, 4, 6);
    ExpectVector(Scale(-1, b), -4, 5, -6.5);
    ExpectVector(Divide(b, 2), 2, -2.5, 3.25);
    ExpectVector(Multiply(a, b), 4, -10, 19.5);
    ExpectVector(Multiply(b, {1, 1, 1}), 4, -5, 6.5);
    ExpectVector(Multiply(b, {0, 0, 0}), 0, -0.0, 0);
    EXPECT_EQ(Dot({1, 2, 3}, {4, 5, 6}), 32);
}

// Storing a result over an input must give the same values as a fresh vector.
TEST(Vectors, ResultStoredOverAnInput) {
    using Binary = std::function<VECTOR_3D(const VECTOR_3D&, const VECTOR_3D&)>;
    const std::vector<Binary> operations = {
        [](auto& a, auto& b) { return Add(a, b); },
        [](auto& a, auto& b) { return Subtract(a, b); },
        [](auto& a, auto& b) { return Multiply(a, b); },
        [](auto& a, auto&) { return Scale(0.3, a); },
        [](auto& a, auto&) { return Divide(a, 0.7); },
    };
    for (const auto& operation : operations) {
        const VECTOR_3D a0{0.1, -2.5, 1e10}, b0{3.3, 0.2, -7};
        const VECTOR_3D expected = operation(a0, b0);
        VECTOR_3D a = a0, b = b0;
        a = operation(a, b);
        ExpectVector(a, expected.x, expected.y, expected.z);
        a = a0;
        b = operation(a, b);
        ExpectVector(b, expected.x, expected.y, expected.z);
    }
}

TEST(Vectors, Cross) {
    VECTOR_3D out;
    Cross({1, 0, 0}, {0, 1, 0}, out);
    ExpectVector(out, 0, 0, 1);
    Cross({0, 1, 0}, {1, 0, 0}, out);
    ExpectVector(out, 0, 0, -1);
    Cross({1, 2, 3}, {2, 4, 6}, out);
    ExpectVector(out, 0, 0, 0);
    Cross({1, 2, 3}, {4, 5, 6}, out);
    ExpectVector(out, -3, 6, -3);
}

TEST(Vectors, Normalize) {
    VECTOR_3D v{3, 0, 4};
    Normalize(v);
    ExpectVector(v, 0.6, 0, 0.8);
    v = {0, 0, -1};
    Normalize(v);
    ExpectVector(v, 0, 0, -1);
    // Its squared length rounds to 1: the length is 1 and v stays as it is.
    v = {0.6, 0.8, 0};
    Normalize(v);
    ExpectVector(v, 0.6, 0.8, 0);
    // Just above 1: divided by its length, which rounds to the same value.
    v = {1.0 + std::ldexp(1.0, -52), 0, 0};
    Normalize(v);
    ExpectVector(v, 1, 0, 0);
}

// Each stored component is rounded from the extended result, so a sum can
// round twice: 1 + (2^-53 + 2^-64) is the tie 1 + 2^-53 in extended, which then
// rounds to even, 1.0, where a double addition would give 1 + 2^-52.
TEST(Vectors, RoundsFromExtendedPrecision) {
    const double addend = std::ldexp(1.0, -53) + std::ldexp(1.0, -64);
    EXPECT_EQ(Add({1.0, 0, 0}, {addend, 0, 0}).x, 1.0);
    volatile double one = 1.0;
    EXPECT_EQ(one + addend, 1.0 + std::ldexp(1.0, -52));

    // Dot keeps its sum unrounded: 1 + 2^-60 - 1 is 2^-60, not 0.
    const Extended dot = Dot({1.0, std::ldexp(1.0, -30), -1.0}, {1.0, std::ldexp(1.0, -30), 1.0});
    EXPECT_EQ(dot, std::ldexp(1.0L, -60));
}

}  // namespace
