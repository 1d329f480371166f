#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/nearest_hit.h"
#include "tracer/search/culling_bounds.h"
#include "tracer/search/light_maps.h"
#include "tracer/search/primary_ray_grid.h"
#include "tracer/search/sphere_bvh.h"

// The plain spheres of the scene whose tests the searches may skip, in table order.
std::vector<CulledSphere> CulledSpheres(const SceneTables& scene);

// The nearest-hit search with the culled spheres of the scene in a hierarchy,
// a grid for primary rays and maps for the rays from the lights, built
// once per scene. It gives exactly what FindNearestHitExhaustive gives: the
// same point, normal, index and result, and the same floating-point faults.
class SphereSearch {
  public:
    // The maps of the lights are built on up to threads threads.
    SphereSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                 int32_t threads = 1);

    // leaving: the object the ray leaves, if it does (a reflected ray), else
    // -1; the same hit either way, found sooner.
    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal, int32_t& index,
                        int32_t leaving = -1) const;

    // The nearest hit, without its normal, if its truncated distance lies below
    // limit; else false or a farther hit, and the outputs are unspecified.
    bool FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point, int32_t& index) const;

    // Offers hit every hit of the prepared ray it could take.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                int32_t leaving = -1) const;

    // The culled sphere at object index; null for every other object.
    const SPHERE* Culled(int32_t index) const {
        if (index < 0 || std::size_t(index) >= CulledByIndex.size()) return nullptr;
        return CulledByIndex[std::size_t(index)];
    }
    // The culled sphere at every object index, null for the other objects.
    const std::vector<const SPHERE*>& CulledByObject() const { return CulledByIndex; }
    // Whether every object is culled, or never hit: then no search at all can fault.
    bool EveryObjectCulled() const { return AlwaysTested.empty(); }
    // The maps for the rays from each light, by slot.
    const LightMaps& Lights() const { return LightRays; }

    // What the structure adds to the scene, in bytes, itself aside.
    std::size_t MemoryBytes() const;

  private:
    struct Parts;
    static Parts BuildParts(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                            int32_t threads);
    SphereSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres, Parts&& parts);
    void TestAlwaysTested(const RAY& ray, NearestHit& hit) const;
    void SearchSpheres(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                       int32_t leaving) const;

    const SceneTables& Scene;
    // In table order: objects that are not spheres, and spheres whose test
    // could fault for some ray. Every search tests them all.
    std::vector<int32_t> AlwaysTested;
    std::vector<const SPHERE*> CulledByIndex;  // null for the other objects
    SphereBvh Spheres;
    PrimaryRayGrid PrimaryRays;  // the same spheres for rays straight down z
    LightMaps LightRays;         // and for rays from the lights
};
