#pragma once

#include <gtest/gtest.h>

#include "geometry/vector_3d.h"

// Exact comparisons: every case with these expects a value to the last bit.
inline void ExpectVector(const VECTOR_3D& v, double x, double y, double z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

inline void ExpectSameVector(const VECTOR_3D& actual, const VECTOR_3D& expected) {
    ExpectVector(actual, expected.x, expected.y, expected.z);
}
