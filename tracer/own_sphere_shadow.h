#pragma once

#include "geometry/ray.h"
#include "objects/sphere.h"

// Whether a shadow ray towards P, a hit point on sphere, certainly enters that
// sphere far enough before P that the light cannot reach P: the far side of a
// sphere shadows itself. Decided in double with bounds on the rounding, for
// small coordinates only; false wherever it is not certain.
//
// The entry Q lies on the ray at least 12 units before P, so its truncated
// distance from the light is more than 6 below P's (the truncation costs at
// most 3, the taxicab length of the ray's direction is at least 1). The
// nearest hit lies no farther than Q, and a hit within 0 of P lies no more
// than 6 nearer than P: the search could only report a shadow.
bool ShadowedByOwnSphere(const SPHERE& sphere, const RAY& shadowRay, const VECTOR_3D& P);

// The coordinates and radius below which ShadowedByOwnSphere's bounds hold.
constexpr double kMaxOwnShadowMagnitude = 0x1p20;
