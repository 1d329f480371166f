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

    // The nearest hit if its truncated distance lies below limit; else false,
    // and the outputs are unspecified.
    bool FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point, VECTOR_3D& normal,
                             int32_t& index) const;

    // What the structure adds to the scene, in bytes.
    std::size_t MemoryBytes() const;

private:
    HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres);
    void SearchSpheres(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    const SceneTables& Scene;
    // In table order: objects that are not spheres, and spheres whose test
    // could fault for some ray. Every search tests them all.
    std::vector<int32_t> AlwaysTested;
    SphereBvh Spheres;
    PrimaryRayGrid PrimaryRays;  // the same spheres for rays straight down z
    std::vector<LightRayMap> LightRays;  // and for rays from the first few lights
};
