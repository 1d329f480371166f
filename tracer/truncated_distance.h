#pragma once

#include <cstdint>
#include <limits>

#include "geometry/vector_3d.h"

// D(a, b) = |trunc(a.x - b.x)| + |trunc(a.y - b.y)| + |trunc(a.z - b.z)|: a
// taxicab distance in whole units, each difference formed in Extended and
// truncated toward zero without rounding to double first.
//
// A difference or a sum that does not fit a signed 32-bit integer gives
// kUnfitDistance, which compares above every real distance: such a hit is
// never nearer than the far point, and never within a shadow's tolerance.
constexpr int64_t kUnfitDistance = std::numeric_limits<int64_t>::max();

// Where every nearest-hit search starts: a hit must be nearer than this.
constexpr VECTOR_3D kFarPoint{double(1e6f), double(1e6f), double(1e6f)};

// An Extended value of magnitude below 2^32 truncated toward zero, as
// int64_t(value) gives it, without the x87 conversion: that switches the
// control word and stalls. No integer lies strictly between the value and the
// double nearest it (it would be a nearer double), so the double's own
// truncation is the answer, unless the double is a whole number that the
// value falls short of. The value less the double is exact in Extended.
inline int64_t TruncatedTowardZero(Extended value) {
    const double nearest = double(value);
    const Extended rest = value - nearest;
    int64_t truncated = int64_t(nearest);
    if (double(truncated) == nearest) {
        if (nearest > 0.0 && rest < 0) --truncated;
        if (nearest < 0.0 && rest > 0) ++truncated;
    }
    return truncated;
}

inline int64_t TruncatedAxisDistance(Extended difference) {
    constexpr Extended kLimit = Extended(std::numeric_limits<int32_t>::max()) + 1;
    // NaN fails both tests and so counts as unfit too.
    if (!(difference > -kLimit - 1 && difference < kLimit)) return kUnfitDistance;
    const int64_t truncated = TruncatedTowardZero(difference);
    return truncated < 0 ? -truncated : truncated;
}

inline int64_t TruncatedDistance(const VECTOR_3D& a, const VECTOR_3D& b) {
    const int64_t dx = TruncatedAxisDistance(Extended(a.x) - b.x);
    const int64_t dy = TruncatedAxisDistance(Extended(a.y) - b.y);
    const int64_t dz = TruncatedAxisDistance(Extended(a.z) - b.z);
    if (dx == kUnfitDistance || dy == kUnfitDistance || dz == kUnfitDistance) {
        return kUnfitDistance;
    }
    const int64_t sum = dx + dy + dz;
    return sum > std::numeric_limits<int32_t>::max() ? kUnfitDistance : sum;
}

// A point H within 0 of P lies less than 1 from P on every axis, so from any
// origin, on each axis, the truncated differences to H and to P differ by at
// most 2, rounding of the differences included: their truncated distances
// differ by at most this.
constexpr int64_t kWithinZeroReach = 6;
