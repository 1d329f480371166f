#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector_3d.h"
#include "tracer/rounding.h"
#include "tracer/shading.h"

// LightTerm's steps in double, inline where the shading of every light asks
// for them; ApproximateLightTerm (shading_bounds.h) checks its input first.

// The differences between the two sides' values, derived for |N| within 1%
// of 1 and unit vectors on the double side within kUnitDifference per axis of
// Normalize's (ApproximateUnit: 2.7 u + 4.1 u, the shadow bounds' direction
// from the light: 11 u); every constant is at least twice what the steps need.
constexpr double kUnitDifference = Roundoffs(16);
// a = N . L: |N|_1 kUnitDifference plus the rounding of both dot products (33 u).
constexpr double kCosineDifference = Roundoffs(64);
// R = 2 a N - L within 2.5 kCosineDifference per axis, its unit vector within
// 1.5 sqrt(3) times that (|R| > 0.7) plus rounding, and b = V . R within
// |V|_1 times that plus the rounding and V's own difference (23 kCosineDifference).
constexpr double kMirrorCosineDifference = 32 * kCosineDifference;

// 1 / sqrt(s) within 1.01 u, relatively, for s in [0.5, 2]. Near 1, where
// the squared length of a mirror direction of unit vectors lies, one step of
// Newton's iteration from 1 gives it without the square root and the
// division: for s = 1 + e with |e| <= 2^-30, 1.5 - s / 2 = 1 - e / 2 lies
// within 3 e^2 / 8 < 2^-61 of 1 / sqrt(s), s / 2 is exact and the difference
// is rounded once. Elsewhere the square root and the division are rounded
// once each.
inline double InverseSquareRoot(double s) {
    constexpr double kNearOne = 0x1p-30;
    if (s >= 1.0 - kNearOne && s <= 1.0 + kNearOne) return 1.5 - 0.5 * s;
    return 1.0 / std::sqrt(s);
}

// ApproximateLightTerm for L and V known to lie within 1.01 on every axis.
// The same steps as LightTerm, in double. The signs of a and b decide which
// parts are added: where the double value is within its difference of 0, the
// exact one could have the other sign.
[[gnu::always_inline]] inline Certain<VECTOR_3D> ApproximateLightTermOfUnits(
    const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V, const VECTOR_3D& lightColor,
    int32_t specularExponent) {
    const double a = DoubleDot(N, L);
    if (!(std::fabs(a) > kCosineDifference)) return kNotCertain;
    VECTOR_3D term{0.0, 0.0, 0.0};
    if (a > 0.0) {
        term = {a * lightColor.x * kDiffuseCoefficient.x, a * lightColor.y * kDiffuseCoefficient.y,
                a * lightColor.z * kDiffuseCoefficient.z};
    }

    const double twoA = 2.0 * a;
    VECTOR_3D R{twoA * N.x - L.x, twoA * N.y - L.y, twoA * N.z - L.z};
    const double squaredLength = DoubleDot(R, R);
    // |R| is 1 up to |N|'s distance from 1; Normalize(R) cannot fault here.
    if (!(squaredLength >= 0.5 && squaredLength <= 2.0)) return kNotCertain;
    const double inverseLength = InverseSquareRoot(squaredLength);
    R = {R.x * inverseLength, R.y * inverseLength, R.z * inverseLength};

    const double b = DoubleDot(V, R);
    if (!(std::fabs(b) > kMirrorCosineDifference)) return kNotCertain;
    if (b > 0.0) {
        const double s = DoublePower(b, specularExponent);
        term = {term.x + s * lightColor.x * kSpecularCoefficient.x,
                term.y + s * lightColor.y * kSpecularCoefficient.y,
                term.z + s * lightColor.z * kSpecularCoefficient.z};
    }
    return term;
}
