#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector_3d.h"
#include "tracer/rounding.h"
#include "tracer/truncated_distance.h"

// TruncatedDistance, value for value, mostly without the x87 conversion to an
// integer (a control-word switch and a stall on every call).
//
// Extended(a) - b lies within 2^-64 of a - b, which the double difference d
// gives within u: when no integer separates d (1 - 4 u) from d (1 + 4 u), that
// integer part is the axis distance. An exact double difference (zero
// rounding error) is the Extended one too. Everything else, and all values
// too large for these bounds, goes through TruncatedDistance itself.
inline Certain<int64_t> CertainTruncatedAxisDistance(double a, double b) {
    constexpr double kSafeMagnitude = 1e300;  // a - b cannot overflow in double
    constexpr double kLargestDecided = 2147483647.0;
    constexpr double kBoundWidth = Roundoffs(4);
    if (!WithinMagnitude(a, kSafeMagnitude) || !WithinMagnitude(b, kSafeMagnitude)) {
        return kNotCertain;
    }
    const double difference = a - b;
    const double magnitude = std::fabs(difference);
    const double high = magnitude * (1.0 + kBoundWidth);
    if (!(high < kLargestDecided)) return kNotCertain;
    const int64_t distance = int64_t(high);
    if (int64_t(magnitude * (1.0 - kBoundWidth)) == distance) return distance;
    // The two-sum error of the difference: zero when the difference is exact.
    const double bVirtual = a - difference;
    const double error = (a - (difference + bVirtual)) + (bVirtual - b);
    if (error != 0.0) return kNotCertain;
    return int64_t(magnitude);
}

inline int64_t FastTruncatedDistance(const VECTOR_3D& a, const VECTOR_3D& b) {
    const Certain<int64_t> dx = CertainTruncatedAxisDistance(a.x, b.x);
    if (!dx.IsCertain()) return TruncatedDistance(a, b);
    const Certain<int64_t> dy = CertainTruncatedAxisDistance(a.y, b.y);
    if (!dy.IsCertain()) return TruncatedDistance(a, b);
    const Certain<int64_t> dz = CertainTruncatedAxisDistance(a.z, b.z);
    if (!dz.IsCertain()) return TruncatedDistance(a, b);
    const int64_t sum = dx.Value() + dy.Value() + dz.Value();
    return sum > std::numeric_limits<int32_t>::max() ? kUnfitDistance : sum;
}
