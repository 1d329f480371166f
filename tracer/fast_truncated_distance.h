#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/vector_3d.h"
#include "tracer/truncated_distance.h"

// TruncatedDistance, value for value, mostly without the x87 conversion to an
// integer (a control-word switch and a stall on every call).
//
// Extended(a) - b lies within 2^-64 of a - b, which the double difference d
// gives within 2^-53: when no integer separates d (1 - 2^-51) from
// d (1 + 2^-51), that integer part is the axis distance. An exact double
// difference (zero rounding error) is the Extended one too. Everything else,
// and all values too large for these bounds, goes through TruncatedDistance
// itself.
inline bool DecideTruncatedAxisDistance(double a, double b, int64_t& distance) {
    constexpr double kSafeMagnitude = 1e300;  // a - b cannot overflow in double
    constexpr double kLargestDecided = 2147483647.0;
    constexpr double kBoundWidth = 0x1p-51;
    if (!std::islessequal(std::fabs(a), kSafeMagnitude) ||
        !std::islessequal(std::fabs(b), kSafeMagnitude)) {
        return false;
    }
    const double difference = a - b;
    const double magnitude = std::fabs(difference);
    const double high = magnitude * (1.0 + kBoundWidth);
    if (!(high < kLargestDecided)) return false;
    distance = int64_t(high);
    if (int64_t(magnitude * (1.0 - kBoundWidth)) == distance) return true;
    // The two-sum error of the difference: zero when the difference is exact.
    const double bVirtual = a - difference;
    const double error = (a - (difference + bVirtual)) + (bVirtual - b);
    if (error != 0.0) return false;
    distance = int64_t(magnitude);
    return true;
}

inline int64_t FastTruncatedDistance(const VECTOR_3D& a, const VECTOR_3D& b) {
    int64_t dx = 0, dy = 0, dz = 0;
    if (!DecideTruncatedAxisDistance(a.x, b.x, dx) || !DecideTruncatedAxisDistance(a.y, b.y, dy) ||
        !DecideTruncatedAxisDistance(a.z, b.z, dz)) {
        return TruncatedDistance(a, b);
    }
    const int64_t sum = dx + dy + dz;
    return sum > std::numeric_limits<int32_t>::max() ? kUnfitDistance : sum;
}
