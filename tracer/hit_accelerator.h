#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/light_ray_map.h"
#include "tracer/primary_ray_grid.h"
#include "tracer/sphere_bvh.h"

// The nearest-hit search with the spheres of the scene in a hierarchy, built
// once per scene. It gives exactly what FindNearestHitExhaustive gives: the
// same point, normal, index and result, and the same floating-point faults.
class HitAccelerator {
public:
    explicit HitAccelerator(const SceneTables& scene);

    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal, int32_t& index) const;

    // The nearest hit, without its normal, if its truncated distance lies below
    // limit; else false or a farther hit, and the outputs are unspecified.
    bool FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point,
                             int32_t& index) const;

    // Whether the shadow ray towards P, a hit on object index, certainly ends in
    // shadow without a search: the ray enters P's own sphere well before P.
    // Only where no search could raise a floating-point fault.
    bool ShadowedByOwnSphere(const RAY& shadowRay, const VECTOR_3D& P, int32_t index) const;

    // What the structure adds to the scene, in bytes.
    std::size_t MemoryBytes() const;

private:
    HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres);
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;
    void SearchSpheres(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    const SceneTables& Scene;
    // In table order: objects that are not spheres, and spheres whose test
    // could fault for some ray. Every search tests them all.
    std::vector<int32_t> AlwaysTested;
    // By object index, the culled spheres when every object is one (or is never
    // hit): then no search can fault, and one that is left out changes no flag.
    std::vector<const SPHERE*> OwnShadowSpheres;
    SphereBvh Spheres;
    PrimaryRayGrid PrimaryRays;  // the same spheres for rays straight down z
    std::vector<LightRayMap> LightRays;  // and for rays from the first few lights
};
