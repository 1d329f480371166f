#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "geometry/ray.h"
#include "tracer/nearest_hit.h"
#include "tracer/search/cell_lists.h"
#include "tracer/search/culling_bounds.h"
#include "tracer/search/sphere_bvh.h"

// The spheres for rays from one point, a light's shadow rays: a cube of
// direction cells around the point, each listing the spheres whose box some
// ray through it may meet, nearest box first. Each face's cells cover only the
// window of directions in which it sees spheres, so a scene seen in a narrow
// cone from the light still gets short lists. A hit lies in its sphere's box,
// so once a box lies too far to reach the best distance, no later one can.
class LightRayMap {
  public:
    LightRayMap(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres);

    // Whether the ray starts at this map's point.
    bool Serves(const RAY& ray) const;
    // False where the scene was too crowded for cells.
    bool HasCells() const { return !Cells.Empty(); }

    // Tests every sphere of the ray's cell that could still beat the best hit.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    // The map's spheres by slot, nearest box first.
    std::size_t SlotCount() const { return Candidates.size(); }
    const CulledSphere& SlotSphere(uint32_t slot) const { return Candidates[slot].Entry; }

    // Writes into near, from its start, the slot of every sphere listed in a
    // cell that a ray into the box of sphere may fall in, some more than once:
    // every sphere a ray from the point towards that box can meet within
    // reach of the point (and some more); count says how many. False, with
    // only some written, where that takes more than near.size() cells and
    // slots. Only while Serves can be true. Allocates nothing, so it may run
    // amid a trace.
    bool SlotsNear(const SPHERE& sphere, double reach, std::span<uint32_t> near,
                   std::size_t& count) const;
    // Every slot each cell lists, cell by cell, face by face: spheres seen in
    // neighbouring directions come one soon after the other.
    template <class Visit>
    void ForEachSlotByCell(Visit visit) const {
        for (std::size_t cell = 0; cell < Cells.Count(); ++cell) {
            for (const uint32_t* slot = Cells.begin(cell); slot != Cells.end(cell); ++slot) {
                visit(*slot);
            }
        }
    }

    std::size_t MemoryBytes() const;

  private:
    struct Candidate {
        CulledSphere Entry;
        double Center[3];
        double Reach;          // the box half extent
        double LeastDistance;  // below the truncated distance of any hit in the box
    };
    // The walk reads each centre and reach as two pairs of doubles.
    static_assert(offsetof(Candidate, Reach) == offsetof(Candidate, Center) + 3 * sizeof(double));

    // The exact test of a candidate that may beat the best, unless the search leaves it out.
    static void TestCandidate(const Candidate& c, const RAY& ray, NearestHit& hit) {
        if (!hit.Skips(c.Entry.Index)) hit.TestSphere(c.Entry.Index, *c.Entry.Sphere, ray);
    }

    static constexpr int kFaceCount = 6;
    // The cells of one face of the cube: a grid of Side by Side over the
    // window [Low, High] of the face coordinates, from cell Start on.
    struct FaceCells {
        double Low[2];
        double High[2];
        double Scale[2];  // cells per unit of each coordinate
        int32_t Side;
        std::size_t Start;
    };

    void BoxAround(const double (&center)[3], double reach, double (&low)[3],
                   double (&high)[3]) const;
    static bool FaceRange(const double (&low)[3], const double (&high)[3], int face,
                          double (&range)[2][2]);
    // The ball of directions of a candidate's hits, relative to the origin,
    // and the face range of a box narrowed to the directions into that ball.
    void BallAround(const double (&center)[3], double reach, double (&relative)[3],
                    double& radius) const;
    static bool NarrowToBall(const double (&relative)[3], double radius, int face,
                             double (&range)[2][2]);
    // The cells [FirstU, LastU] by [FirstV, LastV] of a face.
    struct CellRect {
        int32_t FirstU, LastU, FirstV, LastV;
        std::size_t Count() const {
            return std::size_t(std::max(0, LastU - FirstU + 1)) *
                   std::size_t(std::max(0, LastV - FirstV + 1));
        }
    };
    // A face that sees a candidate's box, and the range of its coordinates there.
    struct FaceSpan {
        uint32_t Slot;
        int32_t Face;
        double Range[2][2];
    };

    Candidate CandidateOf(const CulledSphere& entry) const;
    std::vector<Candidate> NearestFirst(const std::vector<CulledSphere>& spheres) const;
    void FitWindows(const std::vector<Candidate>& all, double (&seen)[kFaceCount],
                    std::vector<FaceSpan>& spans);
    std::size_t SpanSlots(const std::vector<FaceSpan>& spans, std::size_t limit, std::size_t stride,
                          CellRect* rects = nullptr) const;
    static int32_t SidesAt(const double (&wanted)[kFaceCount], double scale,
                           int32_t (&side)[kFaceCount]);
    bool LayOutStep(const double (&wanted)[kFaceCount], int step);
    int FinestFit(const std::vector<FaceSpan>& spans, std::size_t candidates,
                  const double (&wanted)[kFaceCount], std::vector<CellRect>& rects);
    bool BuildCells(const std::vector<Candidate>& all);
    std::size_t LayOutFaces(const int32_t (&side)[kFaceCount]);
    std::vector<uint32_t> CellCounts(const std::vector<FaceSpan>& spans,
                                     const std::vector<CellRect>& rects, std::size_t& slots) const;
    // The cells a range of the face's coordinates falls in.
    CellRect RectOf(int face, const double (&range)[2][2]) const;
    template <class Visit>
    bool VisitRect(int face, const CellRect& rect, Visit visit) const {
        const FaceCells& f = Faces[face];
        for (int32_t v = rect.FirstV; v <= rect.LastV; ++v) {
            for (int32_t u = rect.FirstU; u <= rect.LastU; ++u) {
                if (!visit(f.Start + std::size_t(v) * f.Side + u)) return false;
            }
        }
        return true;
    }
    template <class Visit>
    bool ForEachCell(const double (&low)[3], const double (&high)[3], Visit visit) const;
    std::size_t CellOf(const double (&direction)[3]) const;

    VECTOR_3D Origin;
    double RayMargin = 0.0;  // the rays' share of every box's margin
    FaceCells Faces[kFaceCount] = {};
    std::vector<Candidate> Candidates;  // nearest box first
    CellLists Cells;                    // slots in Candidates, in their order
    // The LeastDistance of every kBlockSlots-th candidate, nearest first: a
    // small table that finds the slots within a reach without reading the
    // candidates.
    static constexpr uint32_t kBlockSlots = 64;
    std::vector<double> BlockLeast;
};
