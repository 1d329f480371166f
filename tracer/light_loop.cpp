/*
 * Decides whether a light reaches a hit point, by a certain judgement where there is one and
 * otherwise by searching for the nearest shadowing hit, and builds the shadow and mirror rays.
 */
#include "tracer/light_loop.h"

#include "tracer/fast_truncated_distance.h"
#include "tracer/shading.h"

bool LightReaches(const NearestHitSearch& search, const LIGHT& light, const VECTOR_3D& L,
                  const VECTOR_3D& P, int32_t index) {
    const RAY shadowRay = ShadowRayFrom(light, L);
    const Certain<LightReach> reach = search.DecideLightReach(shadowRay, P, index);
    if (reach.IsCertain()) return reach.Is(LightReach::Reaches);
    return NearestShadowingHitAtP(search, shadowRay, P);
}

RAY ShadowRayFrom(const LIGHT& light, const VECTOR_3D& L) {
    return {light.Position, Scale(-1.0, L)};
}

bool NearestShadowingHitAtP(const NearestHitSearch& search, const RAY& shadowRay,
                            const VECTOR_3D& P) {
    VECTOR_3D H;
    // A search that finds nothing leaves the point unlit.
    return search.FindShadowingHit(shadowRay, P, H) && ShadowingHitAtP(H, P);
}

bool ShadowingHitAtP(const VECTOR_3D& H, const VECTOR_3D& P) {
    const int64_t distance = FastTruncatedDistance(H, P);
    // The distance is a whole number, so of the non-negative ones only 0 passes: 1 is already
    // above 1e-6.
    return distance != kUnfitDistance && double(distance) < double(kEpsilon);
}

RAY ReflectedRay(const VECTOR_3D& P, const VECTOR_3D& V, const VECTOR_3D& N) {
    const double m = double(Dot(V, N));
    const VECTOR_3D R = Subtract(Scale(double(kMirrorFactor * Extended(m)), N), V);
    return {Add(P, Scale(double(kEpsilon), R)), R};
}
