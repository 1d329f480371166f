#pragma once

#include <cstdint>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "scene/light.h"
#include "tracer/hit_search.h"

// 1e-6 as a single-precision value: the shadow tolerance and the offset that
// lifts a reflected ray off its surface.
constexpr float kEpsilon = 1e-6f;

// What both light loops do with the same hit, exactly as Trace does it.

// Whether light, in direction L (normalized) from P, a hit on object index,
// reaches P: the shadow ray runs from the light towards P, and the light
// reaches P when the first thing it meets lies within less than one unit of P
// on every axis.
bool LightReaches(const NearestHitSearch& search, const LIGHT& light, const VECTOR_3D& L,
                  const VECTOR_3D& P, int32_t index);

// The shadow ray from light towards a point in direction L (normalized) from
// it, and whether its nearest hit lies within 0 of P where no judgement
// settled that.
RAY ShadowRayFrom(const LIGHT& light, const VECTOR_3D& L);
bool NearestShadowingHitAtP(const NearestHitSearch& search, const RAY& shadowRay,
                            const VECTOR_3D& P);
// Whether the shadow ray's nearest hit H lies within 0 of P, as that asks it.
bool ShadowingHitAtP(const VECTOR_3D& H, const VECTOR_3D& P);

// The mirror ray of the view direction V about the normal N at P, lifted off
// the surface by epsilon and not normalized again.
RAY ReflectedRay(const VECTOR_3D& P, const VECTOR_3D& V, const VECTOR_3D& N);
