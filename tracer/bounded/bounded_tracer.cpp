#include "tracer/bounded/bounded_tracer.h"

#include <algorithm>
#include <cmath>

#include "tracer/bounded/light_term.h"
#include "tracer/light_loop.h"
#include "tracer/rounding.h"
#include "tracer/shading.h"
#include "tracer/shadows/sphere_entry.h"

namespace {

// double(Dot(L, L)) != 0.0 as Trace asks it: with every component at most
// 2^500 and one at least 2^-500 the squared length neither rounds to 0 nor
// overflows, which settles it without the Extended products.
bool HasDirection(const VECTOR_3D& L) {
    constexpr double kLarge = 0x1p500, kSmall = 0x1p-500;
    if (WithinMagnitude(L, kLarge) && !WithinMagnitude(L, kSmall)) return true;
    return double(Dot(L, L)) != 0.0;
}

// a + b, rounded up: grown by far more than the two roundings.
VECTOR_3D WidenedBy(const VECTOR_3D& a, const VECTOR_3D& b) {
    constexpr double kGrowth = 1.0 + Roundoffs(8);
    return {(a.x + b.x) * kGrowth, (a.y + b.y) * kGrowth, (a.z + b.z) * kGrowth};
}

// The lights' entries, by index.
std::vector<EntryPoint> LightEntries(const SceneTables& scene) {
    std::vector<EntryPoint> entries;
    entries.reserve(scene.Lights.size());
    for (const LIGHT& light : scene.Lights) entries.push_back(EntryPoint::Of(light.Position));
    return entries;
}

}  // namespace

// Trace's light loop step for step, with the same searches, shadow decisions
// and reflected ray; only the shading arithmetic is done in double, and the
// bound on its colour is the scene's, worked out once. A light the early
// judgement lets through needs no exact direction at all (the judgement's own
// serves the shading); one that needs the shadow search gets its exact
// direction, which the shading then uses as well.
std::unique_ptr<const BoundedTracer> BoundedTracer::For(const SceneTables& scene,
                                                        int32_t specularExponent,
                                                        const AcceleratedSearch& search) {
    std::vector<VECTOR_3D> colorErrors;
    if (!ShadingBoundsHold(scene, specularExponent) ||
        !LoopColorErrors(scene, specularExponent, kMaxBoundedDepth, colorErrors)) {
        return nullptr;
    }
    return std::unique_ptr<const BoundedTracer>(
        new BoundedTracer(scene, specularExponent, search, std::move(colorErrors)));
}

BoundedTracer::BoundedTracer(const SceneTables& scene, int32_t specularExponent,
                             const AcceleratedSearch& search, std::vector<VECTOR_3D> colorErrors)
    : Scene(scene),
      SpecularExponent(specularExponent),
      Search(search),
      ColorErrors(std::move(colorErrors)),
      Lights(LightEntries(scene)),
      PrefetchShadows(search.LightReachPrefetchPays()),
      LeftOut(LightsLeftOutByObject(scene)) {}

// The width of the lights left out, where there is one, is added to the bound
// (see lights_left_out.cpp), rounded up.
bool BoundedTracer::Trace(const RAY& ray, int32_t depth, BoundedColor& color) const {
    if (depth < 0 || depth > kMaxBoundedDepth) return false;
    VECTOR_3D width;
    if (!TraceApproximately(ray, depth, color.Value, width)) return false;
    color.Error = WidenedBy(ColorErrors[std::size_t(depth)], width);
    return true;
}

// Where light reaches P, a hit on object k, its term is added to color. A
// term that is certainly 0 (N . L and V . R both at most 0) adds nothing lit
// or not, within the term's bound: where no search could fault, the light's
// shadow is then not asked at all. Where the bounds were worked out, P lies
// at least 1 from the light, so L is no zero vector and its rounded square
// is not 0: only elsewhere is that asked, and L is worked out only where the
// exact shadow decision needs it.
bool BoundedTracer::AddLightApproximately(int32_t lightIndex, const ShadowRayBounds& bounds,
                                          const LitPoint& point, const VECTOR_3D& N,
                                          const ViewDirection& V, VECTOR_3D& color) const {
    const LIGHT& light = Scene.Lights[std::size_t(lightIndex)];
    const VECTOR_3D& P = point.Entry.Position;
    if (!bounds.WorkedOut() && !HasDirection(Subtract(light.Position, P))) return true;
    Certain<VECTOR_3D> unitTowardsLight = bounds.UnitTowardsLight();
    if (!unitTowardsLight.IsCertain())
        unitTowardsLight = ApproximateUnit(Subtract(light.Position, P));
    if (!unitTowardsLight.IsCertain()) return false;
    const VECTOR_3D unit = unitTowardsLight.Value();
    // Only a light behind the surface can have a term of 0: only there is it
    // worked out before the shadow.
    const bool behind = DoubleDot(N, unit) < 0.0;
    if (!behind && !Reaches(lightIndex, bounds, point)) return true;
    // The bounds' direction lies within 1 on every axis (see Prepare).
    const Certain<VECTOR_3D> term =
        V.Within && bounds.WorkedOut()
            ? ApproximateLightTermOfUnits(N, unit, V.Unit, light.Color, SpecularExponent)
            : ApproximateLightTerm(N, unit, V.Unit, light.Color, SpecularExponent);
    if (!term.IsCertain()) return false;
    const VECTOR_3D& t = term.Value();
    if (behind) {
        const bool nothingToAdd = t.x == 0.0 && t.y == 0.0 && t.z == 0.0;
        if (nothingToAdd && Search.SearchesCannotFault(bounds)) return true;
        if (!Reaches(lightIndex, bounds, point)) return true;
    }
    color = DoubleSum(color, t);
    return true;
}

// As LightReaches, from what the bounds judge and, where they leave it open,
// on the exact shadow ray.
bool BoundedTracer::Reaches(int32_t lightIndex, const ShadowRayBounds& bounds,
                            const LitPoint& point) const {
    OpenShadow open;
    const Certain<LightReach> early =
        Search.DecideLightReachFromLight(bounds, point, lightIndex, open);
    if (early.IsCertain()) return early.Is(LightReach::Reaches);
    return ReachesOnExactRay(Scene.Lights[std::size_t(lightIndex)], point, open);
}

// As LightReaches, with the exact shadow ray, but without judging again what
// the bounds from the light judged: their judgements hold for it.
bool BoundedTracer::ReachesOnExactRay(const LIGHT& light, const LitPoint& point,
                                      const OpenShadow& open) const {
    const VECTOR_3D& P = point.Entry.Position;
    VECTOR_3D L = Subtract(light.Position, P);
    Normalize(L);
    if (!open.OwnAtP) return LightReaches(Search, light, L, P, point.Index);
    const RAY shadowRay = ShadowRayFrom(light, L);
    const Certain<LightReach> reach = Search.SettleLightReachOnExactRay(open, point, shadowRay);
    if (reach.IsCertain()) return reach.Is(LightReach::Reaches);
    return NearestShadowingHitAtP(Search, shadowRay, P);
}

bool BoundedTracer::TraceApproximately(const RAY& ray, int32_t depth, VECTOR_3D& result,
                                       VECTOR_3D& width, int32_t leaving) const {
    VECTOR_3D P, N;
    int32_t k = 0;
    width = {0.0, 0.0, 0.0};
    if (!Search.FindNearestHitLeaving(ray, leaving, P, N, k)) {
        result = kBackgroundColor;
        return true;
    }
    if (!NormalWithinBounds(N)) return false;

    // The reflected ray needs the exact V; the shading alone does not.
    VECTOR_3D V = Scale(-1.0, ray.Direction);
    if (depth > 0) {
        Normalize(V);
    } else {
        const Certain<VECTOR_3D> unitV = ApproximateUnit(V);
        if (!unitV.IsCertain()) return false;
        V = unitV.Value();
    }
    return ShadeHit(P, N, V, k, depth, result, width);
}

// The light loop for the hit P on object k seen along V. The bounds of a
// block of lights are worked out together ahead of their shading, two lights
// to an instruction, with the own sphere's entry at P where it is plain: their
// square roots and divisions overlap instead of each light waiting for its own.
bool BoundedTracer::ShadeHit(const VECTOR_3D& P, const VECTOR_3D& N, const VECTOR_3D& V, int32_t k,
                             int32_t depth, VECTOR_3D& result, VECTOR_3D& width) const {
    static constexpr LightsLeftOut kNoneLeftOut;
    const LightsLeftOut& leftOut = LeftOut.empty() ? kNoneLeftOut : LeftOut[std::size_t(k)];
    VECTOR_3D reflectionWidth{0.0, 0.0, 0.0};
    const VECTOR_3D objectColor = Scene.Objects[k]->GetColor();
    VECTOR_3D color = AmbientTerm();
    bool reflectionTraced = false;
    VECTOR_3D weightedReflection;
    const LitPoint point = Search.SeeLitPoint(P, k);
    const bool ownWithin = point.OwnCulled && point.Own.Largest <= kMaxEntryMagnitude;
    const ViewDirection view{V, WithinMagnitude(V, 1.01)};
    BlockBounds bounds;
    for (int32_t light = 0; light < Scene.LightCount(); ++light) {
        const int32_t ahead = light % BlockBounds::kLights;
        if (ahead == 0) {
            const int32_t count = std::min(BlockBounds::kLights, Scene.LightCount() - light);
            Lights.Towards(light, count, point.Entry, ownWithin ? &point.Own : nullptr, bounds);
            for (int32_t i = std::max(0, leftOut.Count - light); PrefetchShadows && i < count;
                 ++i) {
                Search.PrefetchLightReach(point, light + i);
            }
        }
        const bool left = light < leftOut.Count && Search.SearchesCannotFault(bounds[ahead]);
        if (!left && !AddLightApproximately(light, bounds[ahead], point, N, view, color)) {
            return false;
        }
        color = DoubleProduct(color, objectColor);

        if (depth > 0) {
            if (!reflectionTraced) {
                VECTOR_3D reflected;
                if (!TraceApproximately(ReflectedRay(P, V, N), depth - 1, reflected,
                                        reflectionWidth, k)) {
                    return false;
                }
                weightedReflection = DoubleProduct(kSpecularCoefficient, reflected);
                reflectionTraced = true;
            }
            color = DoubleSum(color, weightedReflection);
        }
    }
    result = color;
    width = LeftOutWidth(leftOut, reflectionWidth, depth);
    return true;
}

// Where lights were left out here or below, the scene's bound once more (see
// lights_left_out.cpp), the lights' width and the reflected colour's grown.
VECTOR_3D BoundedTracer::LeftOutWidth(const LightsLeftOut& leftOut,
                                      const VECTOR_3D& reflectionWidth, int32_t depth) const {
    const bool reflectionWide =
        reflectionWidth.x != 0.0 || reflectionWidth.y != 0.0 || reflectionWidth.z != 0.0;
    if (leftOut.Count == 0 && !reflectionWide) return {0.0, 0.0, 0.0};
    VECTOR_3D width = DoubleSum(leftOut.Width, ColorErrors[std::size_t(depth)]);
    if (reflectionWide) {
        // A gain may be infinite: a channel of no width stays at none.
        const auto grown = [](double gain, double w) { return w == 0.0 ? 0.0 : gain * w; };
        const VECTOR_3D& gain = leftOut.ReflectionGain;
        width =
            DoubleSum(width, {grown(gain.x, reflectionWidth.x), grown(gain.y, reflectionWidth.y),
                              grown(gain.z, reflectionWidth.z)});
    }
    return WidenedBy(width, {0.0, 0.0, 0.0});
}
