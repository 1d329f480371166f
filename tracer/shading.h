#pragma once

#include <cstdint>

#include "geometry/vector_3d.h"

// The colour of the ray that hits nothing.
constexpr VECTOR_3D kBackgroundColor{0.3, 0.3, 0.3};
constexpr VECTOR_3D kDiffuseCoefficient{0.6, 0.6, 0.6};
constexpr VECTOR_3D kSpecularCoefficient{0.2, 0.2, 0.2};  // also weights the reflection
// R = (kMirrorFactor m) N - d mirrors d about N, m = d . N.
constexpr double kMirrorFactor = 2.0;

// The ambient colour every visible point starts from: 0.015 in each channel.
VECTOR_3D AmbientTerm();

// The colour one light adds after Phong: a diffuse part where N . L > 0 and a
// specular part where V . R > 0, independently of each other.
VECTOR_3D LightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                    const VECTOR_3D& lightColor, int32_t specularExponent);

// A reflected colour weighted by the reflection coefficient.
VECTOR_3D ReflectionWeight(VECTOR_3D color);
