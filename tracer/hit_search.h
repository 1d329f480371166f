#pragma once

#include <cstdint>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "tracer/rounding.h"

class ShadowRayBounds;

// Whether the light reaches a point: what a shadow judgement settles early.
enum class LightReach { Reaches, Shadowed };

// The searches a Tracer asks of the scene. Every search gives exactly what
// FindNearestHitExhaustive gives, the same point, normal, index and result and
// the same floating-point faults, and settles a shadow early only where that
// is certain; it owns nothing of the scene, which must outlive it.
class NearestHitSearch {
  public:
    virtual ~NearestHitSearch() = default;

    virtual bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                int32_t& index) const = 0;

    // The nearest hit H of the shadow ray towards P wherever it could lie
    // within 0 of P; where it could not, false or a farther hit.
    virtual bool FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P, VECTOR_3D& H) const = 0;

    // Whether the shadow ray towards P, a hit on object index, reaches P,
    // where that is certain without the search.
    virtual Certain<LightReach> DecideLightReach(const RAY& shadowRay, const VECTOR_3D& P,
                                                 int32_t index) const = 0;

    // The same for the shadow ray from light towards P before its direction
    // is normalized, where the bounds alone decide.
    virtual Certain<LightReach> DecideLightReachFromLight(const VECTOR_3D& light,
                                                          const VECTOR_3D& P,
                                                          int32_t index) const = 0;
    // The same with the bounds ShadowRayBounds::FromLight(light, P) made.
    virtual Certain<LightReach> DecideLightReachFromLight(const ShadowRayBounds& bounds,
                                                          const VECTOR_3D& P,
                                                          int32_t index) const = 0;

    // Whether it is certain that no search along the shadow ray the bounds
    // judge can fault.
    virtual bool SearchesCannotFault(const ShadowRayBounds& bounds) const = 0;
};
