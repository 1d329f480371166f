#include "tracer/tracer.h"

#include <cmath>

#include "tracer/bounded/shading_bounds.h"
#include "tracer/fast_truncated_distance.h"
#include "tracer/search/hit_accelerator.h"
#include "tracer/search_counters.h"
#include "tracer/shading.h"

bool FindNearestHitExhaustive(const SceneTables& scene, const RAY& ray, VECTOR_3D& point,
                              VECTOR_3D& normal, int32_t& index) {
    point = kFarPoint;
    bool found = false;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (!scene.Objects[i]->Intersect(ray, p, n)) continue;
        if (TruncatedDistance(ray.Origin, p) < TruncatedDistance(ray.Origin, point)) {
            point = p;
            normal = n;
            index = i;
            found = true;
        }
    }
    return found;
}

Tracer::Tracer(const SceneTables& scene, int32_t specularExponent, HitSearch search)
    : Scene(scene),
      SpecularExponent(specularExponent),
      ReflectionPerLight(search == HitSearch::Reference) {
    if (search != HitSearch::Accelerated) return;
    Accelerator = std::make_unique<HitAccelerator>(scene);
    BoundedShading = ShadingBoundsHold(scene, specularExponent) &&
                     LoopColorErrors(scene, specularExponent, kMaxBoundedDepth, ColorErrors);
}

Tracer::~Tracer() = default;

bool Tracer::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                            int32_t& index) const {
    if (Accelerator) return Accelerator->FindNearestHit(ray, point, normal, index);
    return FindNearestHitExhaustive(Scene, ray, point, normal, index);
}

// The shadow ray runs from the light towards P; the light reaches P when the
// first thing it meets lies within less than one unit of P on every axis.
bool Tracer::LightReaches(const LIGHT& light, const VECTOR_3D& L, const VECTOR_3D& P,
                          int32_t index) const {
    const RAY shadowRay{light.Position, Scale(-1.0, L)};
    if (Accelerator) {
        const Certain<LightReach> reach = Accelerator->DecideLightReach(shadowRay, P, index);
        if (reach.IsCertain()) return reach.Is(LightReach::Reaches);
    }
    VECTOR_3D H;
    if (!FindShadowingHit(shadowRay, P, H)) return false;
    const int64_t distance = FastTruncatedDistance(H, P);
    return distance != kUnfitDistance && double(distance) < double(kEpsilon);
}

// A nearest hit more than kWithinZeroReach beyond P cannot be within 0 of P,
// so the search may stop there.
bool Tracer::FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P, VECTOR_3D& H) const {
    int32_t unusedIndex = 0;
    if (!Accelerator) {
        VECTOR_3D unusedNormal;
        return FindNearestHitExhaustive(Scene, shadowRay, H, unusedNormal, unusedIndex);
    }
    const int64_t toP = FastTruncatedDistance(shadowRay.Origin, P);
    const int64_t limit = toP == kUnfitDistance ? kUnfitDistance : toP + kWithinZeroReach + 1;
    return Accelerator->FindNearestHitBelow(shadowRay, limit, H, unusedIndex);
}

VECTOR_3D Tracer::Trace(const RAY& ray, int32_t depth) const {
    VECTOR_3D color = kBackgroundColor;
    VECTOR_3D P, N;
    int32_t k = 0;
    if (!FindNearestHit(ray, P, N, k)) return color;

    color = AmbientTerm();
    VECTOR_3D V = Scale(-1.0, ray.Direction);
    Normalize(V);
    const VECTOR_3D objectColor = Scene.Objects[k]->GetColor();

    // The reflected colour does not depend on the light: trace it once, on
    // the first light, and add the same value in every iteration (unless the
    // reference traces it anew).
    bool reflectionTraced = false;
    VECTOR_3D weightedReflection;

    for (int32_t i = 0; i < Scene.LightCount(); ++i) {
        const LIGHT& light = Scene.Lights[i];
        VECTOR_3D L = Subtract(light.Position, P);
        // A light exactly at P has no direction: it adds nothing and casts no shadow ray.
        // (Its length is zero exactly when its rounded square is.)
        const bool lightHasDirection = double(Dot(L, L)) != 0.0;
        if (lightHasDirection) {
            // Where the shadow is certain before L is normalized, L is not needed.
            const Certain<LightReach> early =
                Accelerator ? Accelerator->DecideLightReachFromLight(light.Position, P, k)
                            : kNotCertain;
            if (!early.Is(LightReach::Shadowed)) {
                Normalize(L);
                if (early.Is(LightReach::Reaches) || LightReaches(light, L, P, k)) {
                    color = Add(color, LightTerm(N, L, V, light.Color, SpecularExponent));
                }
            }
        }

        color = Multiply(color, objectColor);

        if (depth > 0) {
            if (!reflectionTraced || ReflectionPerLight) {
                const double m = double(Dot(V, N));
                const VECTOR_3D R = Subtract(Scale(double(2.0 * Extended(m)), N), V);
                const RAY reflectedRay{Add(P, Scale(double(kEpsilon), R)), R};
                weightedReflection = ReflectionWeight(Trace(reflectedRay, depth - 1));
                reflectionTraced = true;
            }
            color = Add(color, weightedReflection);
        }
    }
    return color;
}
