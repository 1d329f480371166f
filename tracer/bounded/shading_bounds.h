#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"
#include "tracer/rounding.h"

// Shading in double with a bound on how far it can lie from the exact shading.
//
// The exact light loop computes in Extended and rounds each stored value to
// double. The same steps done in double (a square root and a division for a
// unit vector, repeated squaring for the specular power) land within a few
// units in the last place of it, and a pixel's byte depends on a channel only
// through trunc(255 c): where the whole bound around a channel lies within one
// byte, that byte is the exact one. Where it does not, or a step leaves the
// range the bounds are worked out for, the pixel is traced exactly. Hits,
// normals, shadows and reflected rays are never approximated: the bounds
// cover only the arithmetic on the same hits.
//
// Within that range no step of the exact shading can fault, so leaving it out
// changes no floating-point flag, and no step here faults either.

// A colour with, per channel, a bound on its distance from the exact colour.
struct BoundedColor {
    VECTOR_3D Value;
    VECTOR_3D Error;
};

// Light and object colours (finite, at most 2^16 in magnitude) and the exponent
// (1 to 1000) within the range of the bounds.
bool ShadingBoundsHold(const SceneTables& scene, int32_t specularExponent);

// A surface normal of nearly unit length, as the bounds assume (a sphere's is
// within rounding of it); quiet for NaN.
bool NormalWithinBounds(const VECTOR_3D& normal);

// v scaled to unit length in double, within 16 units of 2^-53 of what Normalize
// gives on every axis; not certain, quietly, where v is too long or too short
// for that or for Normalize to be free of faults.
Certain<VECTOR_3D> ApproximateUnit(const VECTOR_3D& v);

// LightTerm in double, within LightTermError of it, for a normal within bounds
// and unit vectors within 16 units of 2^-53 of Normalize's on every axis (from
// ApproximateUnit, the shadow bounds' direction or Normalize itself); not
// certain where the sign of N . L or V . R is too near 0 to be sure of, or R
// too short.
Certain<VECTOR_3D> ApproximateLightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                                        const VECTOR_3D& lightColor, int32_t specularExponent);

// The bound of ApproximateLightTerm's distance from LightTerm, per channel.
VECTOR_3D LightTermError(const VECTOR_3D& lightColor, int32_t specularExponent);

// The bound on the distance between the double loop's colour and the exact
// loop's at each depth from 0 to maxDepth, per channel, for one scene: from
// the largest colours and light terms the scene allows, so the loop itself
// carries no bound along (see the derivation beside it). False where the
// bound would be too large to be of use.
bool LoopColorErrors(const SceneTables& scene, int32_t specularExponent, int32_t maxDepth,
                     std::vector<VECTOR_3D>& errors);
