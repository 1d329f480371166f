#pragma once

#include "geometry/extended.h"

// A point, a direction of any length, or a colour (red, green, blue in x, y, z).
struct VECTOR_3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Each operation computes in Extended and rounds a component to double only
// when it stores it. The component-wise ones return by value, so the result
// may be stored over one of their own inputs.

inline VECTOR_3D Add(const VECTOR_3D& a, const VECTOR_3D& b) {
    return {double(Extended(a.x) + b.x), double(Extended(a.y) + b.y), double(Extended(a.z) + b.z)};
}

inline VECTOR_3D Subtract(const VECTOR_3D& a, const VECTOR_3D& b) {
    return {double(Extended(a.x) - b.x), double(Extended(a.y) - b.y), double(Extended(a.z) - b.z)};
}

inline VECTOR_3D Scale(double s, const VECTOR_3D& v) {
    return {double(Extended(s) * v.x), double(Extended(s) * v.y), double(Extended(s) * v.z)};
}

// A true division of every component, not a multiplication by 1 / s.
inline VECTOR_3D Divide(const VECTOR_3D& v, double s) {
    return {double(Extended(v.x) / s), double(Extended(v.y) / s), double(Extended(v.z) / s)};
}

inline VECTOR_3D Multiply(const VECTOR_3D& a, const VECTOR_3D& b) {
    return {double(Extended(a.x) * b.x), double(Extended(a.y) * b.y), double(Extended(a.z) * b.z)};
}

// Summed left to right and returned unrounded: the caller rounds on store.
inline Extended Dot(const VECTOR_3D& a, const VECTOR_3D& b) {
    return (Extended(a.x) * b.x + Extended(a.y) * b.y) + Extended(a.z) * b.z;
}

// Writes out component by component while still reading a and b, so out must
// be a vector distinct from both.
void Cross(const VECTOR_3D& a, const VECTOR_3D& b, VECTOR_3D& out);

// Scales v to unit length in place. A zero vector divides zero by zero: the
// callers guard that case where it can arise.
void Normalize(VECTOR_3D& v);
