#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/rounding.h"
#include "tracer/search/light_ray_map.h"
#include "tracer/search/primary_ray_grid.h"
#include "tracer/search/sphere_bvh.h"
#include "tracer/shadows/occluder_lists.h"
#include "tracer/shadows/sphere_entry.h"
#include "tracer/shadows/sphere_neighbours.h"

// Whether the light reaches a point: what a shadow judgement settles early.
enum class LightReach { Reaches, Shadowed };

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

    // Whether the shadow ray towards P, a hit on object index, reaches P, where
    // that is certain without testing P's own sphere: the ray enters it well
    // before P, or enters it at P and nothing else is hit before that.
    Certain<LightReach> DecideLightReach(const RAY& shadowRay, const VECTOR_3D& P,
                                         int32_t index) const;

    // The same for the shadow ray from light towards P before its direction is
    // normalized, where the bounds alone decide.
    Certain<LightReach> DecideLightReachFromLight(const VECTOR_3D& light, const VECTOR_3D& P,
                                                  int32_t index) const;
    // The same with the bounds ShadowRayBounds::FromLight(light, P) made.
    Certain<LightReach> DecideLightReachFromLight(const ShadowRayBounds& bounds, const VECTOR_3D& P,
                                                  int32_t index) const;

    // Whether no search along the shadow ray the bounds judge can fault: every
    // object is a culled sphere and the bounds were worked out (a unit
    // direction, coordinates within 2^16).
    bool SearchesCannotFault(const ShadowRayBounds& bounds) const;

    // What the structure adds to the scene, in bytes.
    std::size_t MemoryBytes() const;

private:
    HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres);
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;
    void TestAlwaysTested(const RAY& ray, NearestHit& hit) const;
    Certain<LightReach> Decide(const ShadowRayBounds& bounds, const VECTOR_3D& P, int32_t index,
                               bool exactDirection) const;
    // Not certain where no list serves the shadow ray.
    enum class OccluderSearch { Searched, Shadowed };
    Certain<OccluderSearch> JudgeOccluders(const RAY& shadowRay, const ShadowRayBounds& bounds,
                                           const SPHERE& own, int32_t index, const VECTOR_3D& P,
                                           uint32_t (&uncertain)[kMaxListedOccluders],
                                           std::size_t& uncertainCount) const;
    void SearchSpheres(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    const SceneTables& Scene;
    // In table order: objects that are not spheres, and spheres whose test
    // could fault for some ray. Every search tests them all.
    std::vector<int32_t> AlwaysTested;
    std::vector<const SPHERE*> CulledByIndex;  // null for the other objects
    std::vector<double> CullingReach;          // their box half extents
    SphereNeighbours Neighbours;               // which spheres could have hits near a point
    bool EveryObjectCulled;  // or never hit: then no search at all can fault
    SphereBvh Spheres;
    PrimaryRayGrid PrimaryRays;  // the same spheres for rays straight down z
    std::vector<LightRayMap> LightRays;  // and for rays from the first few lights
    std::vector<OccluderLists> Occluders;  // and for their rays towards each sphere
};
