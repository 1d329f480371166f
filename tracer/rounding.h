#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector_3d.h"

// The words every shortcut of the tracer is argued in: how far rounding can
// move a value, comparisons that raise no flag, arithmetic in plain double,
// and the answer of a cheap test that cannot be sure. Each bound is derived
// beside the code that uses it, in these units.

// u: the unit roundoff of double. One double operation is off by at most u,
// relatively; a value worked out in Extended and rounded to double by 1.01 u.
constexpr double kUnitRoundoff = 0x1p-53;

// n u: a bound of n units of rounding.
constexpr double Roundoffs(double n) {
    return n * kUnitRoundoff;
}

// What underflow can cost, absolutely, in any one step of a bound.
constexpr double kUnderflowLoss = 0x1p-1000;

// The slack of bounds that need only lie beyond the rounding of a few
// operations: about 2^23 u, so far beyond it that no count of them matters.
constexpr double kRelativeSlack = 1e-9;

// Quiet comparisons: a NaN must not raise a flag the exact computation would not.
inline bool WithinMagnitude(double value, double limit) {
    return std::islessequal(std::fabs(value), limit);
}

inline bool WithinMagnitude(const VECTOR_3D& v, double limit) {
    return WithinMagnitude(v.x, limit) && WithinMagnitude(v.y, limit) &&
           WithinMagnitude(v.z, limit);
}

// Plain double arithmetic, each step rounded to double, where a bound allows
// for it; Dot, Add and Multiply work in Extended instead.
inline double DoubleDot(const VECTOR_3D& a, const VECTOR_3D& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline VECTOR_3D DoubleSum(const VECTOR_3D& a, const VECTOR_3D& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline VECTOR_3D DoubleProduct(const VECTOR_3D& a, const VECTOR_3D& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// base^exponent by repeated squaring in double, for exponent >= 0: within
// 1.01 exponent u of the true power, relatively, and kUnderflowLoss
// absolutely where it underflows.
inline double DoublePower(double base, int32_t exponent) {
    double result = 1.0;
    double square = base;
    while (true) {
        if (exponent & 1) result *= square;
        exponent >>= 1;
        if (exponent == 0) return result;
        square *= square;
    }
}

inline double TaxicabNorm(const VECTOR_3D& v) {
    return std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z);
}

// What a cheap test returns: an answer it has proven, or kNotCertain, and then
// the exact computation decides. A test never guesses.
struct NotCertain {};
constexpr NotCertain kNotCertain{};

template <class T>
class Certain {
  public:
    constexpr Certain(NotCertain) {}
    constexpr Certain(T answer) : Answer(answer), Known(true) {}

    constexpr bool IsCertain() const { return Known; }
    // Whether answer is certain.
    constexpr bool Is(T answer) const { return Known && Answer == answer; }
    // Only where IsCertain.
    constexpr T Value() const { return Answer; }

    friend constexpr bool operator==(const Certain& a, const Certain& b) {
        return a.Known == b.Known && (!a.Known || a.Answer == b.Answer);
    }

  private:
    T Answer{};
    bool Known = false;
};
