#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/hit_search.h"
#include "tracer/rounding.h"
#include "tracer/search/sphere_search.h"
#include "tracer/shadows/occluder_lists.h"
#include "tracer/shadows/sphere_entry.h"
#include "tracer/shadows/sphere_neighbours.h"

// Shadow rays towards a hit on a culled sphere, judged from bounds on where
// they enter spheres, from the occluders listed around every light and
// from each sphere's neighbours: where the light certainly reaches the point,
// or certainly does not, with fewer hit tests than the search or none.
class ShadowJudge {
  public:
    // search: over the same spheres; it must outlive the judge. Built on up
    // to threads threads, the same judge for any number.
    ShadowJudge(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                const SphereSearch& search, int32_t threads = 1);

    // Whether the shadow ray the bounds judge, towards P, a hit on object
    // index, reaches P where that is certain without testing P's own sphere:
    // the ray enters it well before P, or enters it at P and nothing else is
    // hit before that. Without the exact direction only the bounds decide.
    Certain<LightReach> Decide(const ShadowRayBounds& bounds, const VECTOR_3D& P, int32_t index,
                               bool exactDirection) const;

    // Whether no search along the shadow ray the bounds judge can fault: every
    // object is a culled sphere and the bounds were worked out (a unit
    // direction, coordinates within 2^16).
    bool SearchesCannotFault(const ShadowRayBounds& bounds) const;

    std::size_t MemoryBytes() const;

  private:
    Certain<LightReach> DecideAtOwnEntry(const ShadowRayBounds& bounds, const SPHERE& own,
                                         const VECTOR_3D& P, int32_t index,
                                         bool exactDirection) const;
    // Not certain where no list serves the shadow ray.
    enum class OccluderSearch { Searched, Shadowed };
    Certain<OccluderSearch> JudgeOccluders(const RAY& shadowRay, const ShadowRayBounds& bounds,
                                           const SPHERE& own, int32_t index, const VECTOR_3D& P,
                                           uint32_t (&uncertain)[kMaxListedOccluders],
                                           std::size_t& uncertainCount) const;

    const SphereSearch& Search;
    std::vector<double> CullingReach;      // box half extents by object index
    SphereNeighbours Neighbours;           // which spheres could have hits near a point
    std::vector<OccluderLists> Occluders;  // by the slots of the search's light maps
};
