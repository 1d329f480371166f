#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "tracer/nearest_hit.h"
#include "tracer/search/cell_lists.h"
#include "tracer/search/culling_bounds.h"
#include "tracer/search/sphere_bvh.h"

// The spheres for rays straight down the z axis, the pass's primary rays: a
// grid over x and y whose cells list the spheres that may cover them, highest
// front first. Such a ray's hit point keeps the origin's x and y, so its
// truncated distance is that of z alone: once a sphere's front lies too far
// below the origin to reach the best distance, no later one in the cell can.
class PrimaryRayGrid {
  public:
    explicit PrimaryRayGrid(const std::vector<CulledSphere>& spheres);

    // Whether the grid serves this ray: direction (0, 0, -1), origin in range.
    bool Serves(const RAY& ray) const;

    // Tests every sphere of the ray's cell that could still beat the best hit.
    void Search(const RAY& ray, NearestHit& hit) const;

    std::size_t MemoryBytes() const;

  private:
    struct Candidate {
        CulledSphere Entry;
        double Center[2];  // x and y
        double Reach;      // the box half extent: the radius with its margins
        double Front;      // above the highest z any hit on it can have
    };

    template <class Visit>
    void ForEachCell(const Candidate& candidate, Visit visit) const;

    std::vector<Candidate> Candidates;  // highest front first
    CellLists Lists;                    // slots in Candidates, in their order
    double Low[2] = {0.0, 0.0};
    double CellSize = 1.0;
    int32_t Cells[2] = {0, 0};
};
