#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/hit_search.h"
#include "tracer/search/sphere_search.h"
#include "tracer/shadows/shadow_judge.h"

// The nearest-hit search over structures built once per scene, and the shadow
// judgements they allow. It answers exactly as the exhaustive search does.
class AcceleratedSearch final : public NearestHitSearch {
  public:
    // Built on up to buildThreads threads: the same structures for any number.
    explicit AcceleratedSearch(const SceneTables& scene, int32_t buildThreads = 1);
    AcceleratedSearch(const AcceleratedSearch&) = delete;
    AcceleratedSearch& operator=(const AcceleratedSearch&) = delete;

    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                        int32_t& index) const override;
    bool FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P, VECTOR_3D& H) const override;
    Certain<LightReach> DecideLightReach(const RAY& shadowRay, const VECTOR_3D& P,
                                         int32_t index) const override;
    Certain<LightReach> DecideLightReachFromLight(const VECTOR_3D& light, const VECTOR_3D& P,
                                                  int32_t index) const override;
    Certain<LightReach> DecideLightReachFromLight(const ShadowRayBounds& bounds, const VECTOR_3D& P,
                                                  int32_t index) const override;
    bool SearchesCannotFault(const ShadowRayBounds& bounds) const override;

    // FindNearestHit for a ray that leaves object leaving's surface, as a
    // reflected ray does: the same hit, the search started beside that object.
    bool FindNearestHitLeaving(const RAY& ray, int32_t leaving, VECTOR_3D& point, VECTOR_3D& normal,
                               int32_t& index) const {
        return Spheres.FindNearestHit(ray, point, normal, index, leaving);
    }

    // The hit P on object index as the shadow judgements of every light see
    // it, the judgement from light number light of the scene's table with the
    // bounds ShadowRayBounds::FromLight made for it and P, and where that is
    // not certain, what the exact shadow ray settles of what it left open.
    LitPoint SeeLitPoint(const VECTOR_3D& P, int32_t index) const { return Shadows.See(P, index); }
    Certain<LightReach> DecideLightReachFromLight(const ShadowRayBounds& bounds,
                                                  const LitPoint& point, int32_t light,
                                                  OpenShadow& open) const {
        return Shadows.DecideFromLight(bounds, point, light, open);
    }
    void PrefetchLightReach(const LitPoint& point, int32_t light) const {
        Shadows.Prefetch(point, light);
    }
    bool LightReachPrefetchPays() const { return Shadows.PrefetchPays(); }
    Certain<LightReach> SettleLightReachOnExactRay(const OpenShadow& open, const LitPoint& point,
                                                   const RAY& shadowRay) const {
        return Shadows.SettleOnExactRay(open, point, shadowRay);
    }

    // What the structures add to the scene, in bytes.
    std::size_t MemoryBytes() const;

  private:
    AcceleratedSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                      int32_t buildThreads);
    AcceleratedSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                      int32_t buildThreads, std::future<SphereNeighbours>&& neighbours);

    SphereSearch Spheres;
    ShadowJudge Shadows;  // reads Spheres
};
