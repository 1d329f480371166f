#pragma once

#include <gtest/gtest.h>

#include <cfenv>

#include "geometry/vector_3d.h"
#include "vector_expectations.h"

// The faults the system traps; the object code must raise none of them.
inline constexpr int FloatingPointFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Marks outputs that a miss must leave alone.
inline constexpr VECTOR_3D Untouched{-7.0, -7.0, -7.0};

inline void ExpectUntouched(const VECTOR_3D& v) {
    ExpectVector(v, Untouched.x, Untouched.y, Untouched.z);
}
