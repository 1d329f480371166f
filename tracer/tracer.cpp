#include "tracer/tracer.h"

#include <string>

#include "scene/out_of_memory.h"
#include "tracer/accelerated_search.h"
#include "tracer/bounded/bounded_tracer.h"
#include "tracer/exhaustive_search.h"
#include "tracer/light_loop.h"
#include "tracer/shading.h"

namespace {

std::unique_ptr<const AcceleratedSearch> AcceleratedSearchOf(const SceneTables& scene,
                                                             int32_t buildThreads) {
    return MakeOrTellOutOfMemory(
        "building the search structure of " + std::to_string(scene.ObjectCount()) + " objects",
        [&] { return std::make_unique<AcceleratedSearch>(scene, buildThreads); });
}

}  // namespace

Tracer::Tracer(const SceneTables& scene, int32_t specularExponent, HitSearch search,
               int32_t buildThreads)
    : Scene(scene),
      SpecularExponent(specularExponent),
      ReflectionPerLight(search == HitSearch::Reference) {
    if (search != HitSearch::Accelerated) {
        Search = std::make_unique<ExhaustiveSearch>(scene);
        return;
    }
    std::unique_ptr<const AcceleratedSearch> accelerated = AcceleratedSearchOf(scene, buildThreads);
    Bounded = BoundedTracer::For(scene, specularExponent, *accelerated);
    Search = std::move(accelerated);
}

Tracer::~Tracer() = default;

bool Tracer::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                            int32_t& index) const {
    return Search->FindNearestHit(ray, point, normal, index);
}

bool Tracer::TraceBounded(const RAY& ray, int32_t depth, BoundedColor& color) const {
    return Bounded != nullptr && Bounded->Trace(ray, depth, color);
}

bool Tracer::LightAdds(const LIGHT& light, const VECTOR_3D& P, const VECTOR_3D& N,
                       const VECTOR_3D& V, int32_t k, VECTOR_3D& term) const {
    VECTOR_3D L = Subtract(light.Position, P);
    // A light exactly at P has no direction: it adds nothing and casts no shadow ray.
    // (Its length is zero exactly when its rounded square is.)
    if (double(Dot(L, L)) == 0.0) return false;
    // Where the shadow is certain before L is normalized, L is not needed.
    const Certain<LightReach> early = Search->DecideLightReachFromLight(light.Position, P, k);
    if (early.Is(LightReach::Shadowed)) return false;
    Normalize(L);
    if (!early.Is(LightReach::Reaches) && !LightReaches(*Search, light, L, P, k)) return false;
    term = LightTerm(N, L, V, light.Color, SpecularExponent);
    return true;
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

    for (const LIGHT& light : Scene.Lights) {
        VECTOR_3D term;
        if (LightAdds(light, P, N, V, k, term)) color = Add(color, term);

        color = Multiply(color, objectColor);

        if (depth > 0) {
            if (!reflectionTraced || ReflectionPerLight) {
                weightedReflection = ReflectionWeight(Trace(ReflectedRay(P, V, N), depth - 1));
                reflectionTraced = true;
            }
            color = Add(color, weightedReflection);
        }
    }
    return color;
}
