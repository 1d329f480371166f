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
// Where the spheres crowd so that the lists would grow too long, a cell's list
// ends instead below a sphere that certainly covers the cell: from above every
// sphere, a ray through the cell hits that one no lower than where it enters
// it at the cell's farthest corner, so a sphere whose front lies lower cannot
// be the nearest.
class PrimaryRayGrid {
  public:
    explicit PrimaryRayGrid(const std::vector<CulledSphere>& spheres);

    // Whether the grid serves this ray: direction (0, 0, -1), origin in range;
    // skipsAny for a search that leaves a sphere out.
    bool Serves(const RAY& ray, bool skipsAny = false) const;

    // Tests every sphere of the ray's cell that could still beat the best hit.
    void Search(const RAY& ray, NearestHit& hit) const;

    std::size_t MemoryBytes() const;
    // Whether the lists end below covering spheres, for crowded scenes.
    bool CutsBelowCover() const { return CutBelowCover && !Lists.Empty(); }

  private:
    struct Candidate {
        CulledSphere Entry;
        double Center[2];  // x and y
        double Reach;      // the box half extent: the radius with its margins
        double Front;      // above the highest z any hit on it can have
    };

    template <class Visit>
    void ForEachCell(const Candidate& candidate, Visit visit) const;
    static std::vector<Candidate> HighestFirst(const std::vector<Candidate>& all);
    void LayOutCells(const double (&high)[2], double size);
    bool BuildCoveredLists(const std::vector<Candidate>& all, const double (&high)[2]);
    double LowestSureEntry(const Candidate& candidate, std::size_t cell) const;

    std::vector<Candidate> Candidates;  // highest front first
    CellLists Lists;                    // slots in Candidates, in their order
    double Low[2] = {0.0, 0.0};
    double CellSize = 1.0;
    int32_t Cells[2] = {0, 0};
    bool CutBelowCover = false;  // lists end below a sphere covering the cell
    double TopFront = 0.0;       // the highest front, where CutBelowCover
};
