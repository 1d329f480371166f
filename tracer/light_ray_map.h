#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "tracer/cell_lists.h"
#include "tracer/culling_bounds.h"
#include "tracer/nearest_hit.h"
#include "tracer/sphere_bvh.h"

// The spheres for rays from one point, a light's shadow rays: a cube of
// direction cells around the point, each listing the spheres whose box some
// ray through it may meet, nearest box first. A hit lies in its sphere's box,
// so once a box lies too far to reach the best distance, no later one can.
class LightRayMap {
public:
    LightRayMap(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres);

    // Whether the ray starts at this map's point.
    bool Serves(const RAY& ray) const;

    // Tests every sphere of the ray's cell that could still beat the best hit.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    std::size_t MemoryBytes() const;

private:
    struct Candidate {
        CulledSphere Entry;
        double Center[3];
        double Reach;          // the box half extent
        double LeastDistance;  // below the truncated distance of any hit in the box
    };

    void Register(uint32_t slot, const double (&low)[3], const double (&high)[3],
                  std::vector<std::vector<uint32_t>>& lists) const;
    std::size_t CellOf(const double (&direction)[3]) const;

    VECTOR_3D Origin;
    int32_t CellsPerSide = 1;
    std::vector<Candidate> Candidates;  // nearest box first
    CellLists Cells;                    // slots in Candidates, in their order
};
