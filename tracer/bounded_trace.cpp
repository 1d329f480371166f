#include <cmath>

#include "tracer/culling_bounds.h"
#include "tracer/hit_accelerator.h"
#include "tracer/shading.h"
#include "tracer/shading_bounds.h"
#include "tracer/tracer.h"

namespace {

// double(Dot(L, L)) != 0.0 as Trace asks it: with every component at most
// 2^500 and one at least 2^-500 the squared length neither rounds to 0 nor
// overflows, which settles it without the Extended products.
bool HasDirection(const VECTOR_3D& L) {
    constexpr double kLarge = 0x1p500, kSmall = 0x1p-500;
    if (WithinMagnitude(L, kLarge) && !WithinMagnitude(L, kSmall)) return true;
    return double(Dot(L, L)) != 0.0;
}

}  // namespace

// Trace's light loop step for step, with the same searches, shadow decisions
// and reflected ray; only the shading arithmetic is done in double. A light
// the early judgement lets through needs no exact direction at all (the
// judgement's own serves the shading); one that needs the shadow search gets
// its exact direction, which the shading then uses as well.
bool Tracer::TraceBounded(const RAY& ray, int32_t depth, BoundedColor& result) const {
    if (!BoundedShading) return false;
    VECTOR_3D P, N;
    int32_t k = 0;
    if (!FindNearestHit(ray, P, N, k)) {
        result = {kBackgroundColor, {0.0, 0.0, 0.0}};
        return true;
    }
    if (!NormalWithinBounds(N)) return false;

    // The reflected ray needs the exact V; the shading alone does not.
    VECTOR_3D V = Scale(-1.0, ray.Direction);
    if (depth > 0) {
        Normalize(V);
    } else if (!ApproximateUnit(V, V)) {
        return false;
    }
    const VECTOR_3D objectColor = Scene.Objects[k]->GetColor();
    BoundedColor color{AmbientTerm(), {0.0, 0.0, 0.0}};
    bool reflectionTraced = false;
    BoundedColor weightedReflection;

    for (int32_t i = 0; i < Scene.LightCount(); ++i) {
        const LIGHT& light = Scene.Lights[i];
        VECTOR_3D L = Subtract(light.Position, P);
        if (HasDirection(L)) {
            const ShadowRayBounds bounds = ShadowRayBounds::FromLight(light.Position, P);
            const LightReach early = Accelerator->DecideLightReachFromLight(bounds, P, k);
            if (early != LightReach::Shadowed) {
                bool reaches = early == LightReach::Reaches;
                if (reaches) {
                    if (!bounds.UnitTowardsLight(L) && !ApproximateUnit(L, L)) return false;
                } else {
                    Normalize(L);
                    reaches = LightReaches(light, L, P, k);
                }
                VECTOR_3D term;
                if (reaches) {
                    if (!ApproximateLightTerm(N, L, V, light.Color, SpecularExponent, term)) {
                        return false;
                    }
                    color = AddBounded(color, term, LightTermErrors[std::size_t(i)]);
                }
            }
        }

        color = MultiplyBounded(color, objectColor);

        if (depth > 0) {
            if (!reflectionTraced) {
                const double m = double(Dot(V, N));
                const VECTOR_3D R = Subtract(Scale(double(2.0 * Extended(m)), N), V);
                const RAY reflectedRay{Add(P, Scale(double(kEpsilon), R)), R};
                BoundedColor reflected;
                if (!TraceBounded(reflectedRay, depth - 1, reflected)) return false;
                weightedReflection = MultiplyBounded(reflected, kSpecularCoefficient);
                reflectionTraced = true;
            }
            color = AddBounded(color, weightedReflection.Value, weightedReflection.Error);
        }
    }
    result = color;
    return true;
}
