#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "tracer/rounding.h"
#include "tracer/search/light_ray_map.h"
#include "tracer/search/stable_order.h"

namespace {

// About this many cells per sphere in all, shared among the faces by the
// spheres each face sees, at most this many per side of a face.
constexpr double kCellsPerSphere = 8.0;
constexpr int32_t kMaxCellsPerSide = 1024;
// A grid too full for its lists is tried again with sides this much shorter
// (about half the cells every four tries: each try is a quick count of the
// spans' cells, and the finest grid that fits gives the shortest lists),
// while a face keeps at least this many: coarser ones would list too much.
constexpr int32_t kMinRetriedSide = 8;
constexpr double kRetryScale = 0.85;
// The grid chosen holds at most this many entries per sphere where it can,
// well within what the lists may hold: finer grids would cost more memory
// than they save time.
constexpr std::size_t kChosenSlotsPerCandidate = 16;
// Above this many spans the grids are first judged on every kSampledStride-th.
constexpr std::size_t kMinSampledSpans = 16384;
constexpr std::size_t kSampledStride = 16;
// Candidates moved into their order are asked for this many slots ahead.
constexpr std::size_t kPrefetchAhead = 8;

}  // namespace

// A sphere's box and the least distance of a hit in it: each axis loses less
// than 1 to truncation, and the slack covers the rounding.
LightRayMap::Candidate LightRayMap::CandidateOf(const CulledSphere& entry) const {
    const double o[3] = {Origin.x, Origin.y, Origin.z};
    const VECTOR_3D& c = entry.Sphere->GetCenter();
    Candidate candidate{entry, {c.x, c.y, c.z}, SphereBoxHalfExtent(*entry.Sphere), 0.0};
    const double half = candidate.Reach + RayMargin;
    double gaps = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        gaps += std::max(0.0, std::fabs(candidate.Center[axis] - o[axis]) - half);
    }
    const double scale = TaxicabNorm(Origin) + TaxicabNorm(c) + half;
    candidate.LeastDistance = gaps * (1.0 - kRelativeSlack) - kRelativeSlack * scale - 4.0;
    return candidate;
}

// The candidates nearest box first, equal ones in table order: only their
// distances are sorted, and the candidates are then moved once.
std::vector<LightRayMap::Candidate> LightRayMap::NearestFirst(
    const std::vector<CulledSphere>& spheres) const {
    std::vector<Candidate> all;
    std::vector<double> least;
    all.reserve(spheres.size());
    least.reserve(spheres.size());
    for (const CulledSphere& entry : spheres) {
        all.push_back(CandidateOf(entry));
        least.push_back(all.back().LeastDistance);
    }
    const std::vector<uint32_t> order = StableAscendingOrder(least);
    least = {};
    std::vector<Candidate> sorted;
    sorted.reserve(all.size());
    for (std::size_t slot = 0; slot < order.size(); ++slot) {
        // Read out of table order: asked for ahead, the reads overlap.
        if (slot + kPrefetchAhead < order.size()) {
            __builtin_prefetch(&all[order[slot + kPrefetchAhead]]);
        }
        sorted.push_back(all[order[slot]]);
    }
    return sorted;
}

LightRayMap::LightRayMap(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres)
    : Origin(origin), RayMargin(::RayMargin(origin)) {
    std::vector<Candidate> sorted = NearestFirst(spheres);
    if (!BuildCells(sorted)) return;
    Candidates = std::move(sorted);
    for (std::size_t slot = 0; slot < Candidates.size(); slot += kBlockSlots) {
        BlockLeast.push_back(Candidates[slot].LeastDistance);
    }
}

// The window of each face: the face coordinates of every direction in which
// some candidate may report a hit, so the cells lie where the spheres are seen. Into spans
// each face that sees a candidate, slot by slot, with the range it sees.
void LightRayMap::FitWindows(const std::vector<Candidate>& all, double (&seen)[kFaceCount],
                             std::vector<FaceSpan>& spans) {
    for (FaceCells& face : Faces) face = {{2.0, 2.0}, {-2.0, -2.0}, {0.0, 0.0}, 1, 0};
    for (uint32_t slot = 0; slot < all.size(); ++slot) {
        double low[3], high[3];
        BoxAround(all[slot].Center, all[slot].Reach, low, high);
        double relative[3], radius;
        BallAround(all[slot].Center, all[slot].Reach, relative, radius);
        for (int face = 0; face < kFaceCount; ++face) {
            FaceSpan span{slot, face, {}};
            if (!FaceRange(low, high, face, span.Range) ||
                !NarrowToBall(relative, radius, face, span.Range)) {
                continue;
            }
            spans.push_back(span);
            seen[face] += 1.0;
            for (int k = 0; k < 2; ++k) {
                Faces[face].Low[k] = std::min(Faces[face].Low[k], std::max(span.Range[k][0], -1.0));
                Faces[face].High[k] =
                    std::max(Faces[face].High[k], std::min(span.Range[k][1], 1.0));
            }
        }
    }
}

// The entries the cells the spans fall in would hold, at the faces' present
// layout; stops counting once past limit. With a stride above 1 only every
// stride-th span is counted, stride times: an estimate. Where rects is given,
// each span's cells are kept in it, by span.
std::size_t LightRayMap::SpanSlots(const std::vector<FaceSpan>& spans, std::size_t limit,
                                   std::size_t stride, CellRect* rects) const {
    std::size_t slots = 0;
    for (std::size_t n = 0; n < spans.size() && slots <= limit; n += stride) {
        const CellRect rect = RectOf(spans[n].Face, spans[n].Range);
        if (rects != nullptr) rects[n] = rect;
        slots += stride * rect.Count();
    }
    return slots;
}

// The sides of the faces at scale times the wanted ones; returns the longest.
int32_t LightRayMap::SidesAt(const double (&wanted)[kFaceCount], double scale,
                             int32_t (&side)[kFaceCount]) {
    int32_t largest = 0;
    for (int face = 0; face < kFaceCount; ++face) {
        side[face] = std::clamp(int32_t(std::ceil(wanted[face] * scale)), 1, kMaxCellsPerSide);
        largest = std::max(largest, side[face]);
    }
    return largest;
}

// Lays out the faces at the step-th scale of the wanted sides, each a little
// coarser than the one before; false once no face keeps kMinRetriedSide.
bool LightRayMap::LayOutStep(const double (&wanted)[kFaceCount], int step) {
    int32_t side[kFaceCount];
    if (SidesAt(wanted, std::pow(kRetryScale, step), side) < kMinRetriedSide) return false;
    LayOutFaces(side);
    return true;
}

// The first step of the wanted sides, tried coarser and coarser, whose lists
// hold at most kChosenSlotsPerCandidate entries per candidate, or else the
// first whose lists fit at all; -1 where none does. Many spans are first
// counted in part, which finds about where the lists begin to fit, and
// counted in full from two steps before. Leaves the faces laid out at the
// step found and rects holding each span's cells there, for the lists.
int LightRayMap::FinestFit(const std::vector<FaceSpan>& spans, std::size_t candidates,
                           const double (&wanted)[kFaceCount], std::vector<CellRect>& rects) {
    const std::size_t chosen = kChosenSlotsPerCandidate * candidates;
    int first = 0;
    if (spans.size() >= kMinSampledSpans) {
        while (LayOutStep(wanted, first) && SpanSlots(spans, chosen, kSampledStride) > chosen) {
            ++first;
        }
        first = std::max(0, first - 2);
    }
    rects.resize(spans.size());
    int fitting = -1;
    for (int step = first; LayOutStep(wanted, step); ++step) {
        // Once a grid fits, a later one matters only where it holds no more than chosen.
        const std::size_t limit =
            fitting < 0 ? CellLists::kMaxSlotsPerCandidate * candidates : chosen;
        const std::size_t slots = SpanSlots(spans, limit, 1, rects.data());
        if (slots <= chosen) return step;  // counted to the end: every rect kept
        if (fitting < 0 && CellLists::Fits(slots, candidates)) fitting = step;
    }
    if (fitting >= 0) {
        LayOutStep(wanted, fitting);
        SpanSlots(spans, SIZE_MAX, 1, rects.data());
    }
    return fitting;
}

// Cells on each face in proportion to the spheres it sees; a grid whose lists
// would be too full is tried again coarser, a bounded number of times. The
// faces' ranges of each candidate are worked out once, for every grid tried.
bool LightRayMap::BuildCells(const std::vector<Candidate>& all) {
    double seen[kFaceCount] = {};
    std::vector<FaceSpan> spans;
    // Most spheres are seen by one face or two: room reserved, not touched,
    // for that many spares the copies of a growing array.
    spans.reserve(2 * all.size());
    FitWindows(all, seen, spans);
    double total = 0.0;
    for (const double count : seen) total += count;
    double wanted[kFaceCount];
    for (int face = 0; face < kFaceCount; ++face) {
        const double share = total > 0.0 ? seen[face] / total : 0.0;
        wanted[face] = std::sqrt(kCellsPerSphere * double(all.size()) * share);
    }
    std::vector<CellRect> rects;
    if (FinestFit(spans, all.size(), wanted, rects) < 0) return false;
    std::size_t slots = 0;
    std::vector<uint32_t> counts = CellCounts(spans, rects, slots);
    if (!CellLists::Fits(slots, all.size())) return false;
    // The spans come slot by slot, so each cell lists its slots in order.
    Cells.FillCounted(std::move(counts), [&](auto list) {
        for (std::size_t n = 0; n < spans.size(); ++n) {
            VisitRect(spans[n].Face, rects[n], [&](std::size_t cell) {
                list(cell, spans[n].Slot);
                return true;
            });
        }
    });
    return true;
}

// The slots each cell lists, counts[cell + 1] for cell, and their sum in
// slots. Each rect marks its corners in a table of each face a cell wider and
// taller: one more at its first cell and past its last in both coordinates,
// one less past its last in one; sums along the rows and then along the
// columns leave in each cell the rects that hold it.
std::vector<uint32_t> LightRayMap::CellCounts(const std::vector<FaceSpan>& spans,
                                              const std::vector<CellRect>& rects,
                                              std::size_t& slots) const {
    std::size_t cornerStart[kFaceCount + 1] = {};
    for (int face = 0; face < kFaceCount; ++face) {
        const std::size_t wide = std::size_t(Faces[face].Side) + 1;
        cornerStart[face + 1] = cornerStart[face] + wide * wide;
    }
    std::vector<int32_t> corners(cornerStart[kFaceCount], 0);
    slots = 0;
    for (std::size_t n = 0; n < spans.size(); ++n) {
        const CellRect& r = rects[n];
        if (r.Count() == 0) continue;
        slots += r.Count();
        const std::size_t wide = std::size_t(Faces[spans[n].Face].Side) + 1;
        int32_t* table = corners.data() + cornerStart[spans[n].Face];
        table[r.FirstV * wide + r.FirstU] += 1;
        table[r.FirstV * wide + r.LastU + 1] -= 1;
        table[(r.LastV + 1) * wide + r.FirstU] -= 1;
        table[(r.LastV + 1) * wide + r.LastU + 1] += 1;
    }
    const FaceCells& last = Faces[kFaceCount - 1];
    std::vector<uint32_t> counts(last.Start + std::size_t(last.Side) * last.Side + 1, 0);
    for (int face = 0; face < kFaceCount; ++face) {
        const std::size_t side = std::size_t(Faces[face].Side), wide = side + 1;
        int32_t* table = corners.data() + cornerStart[face];
        for (std::size_t v = 0; v < side; ++v) {
            for (std::size_t u = 1; u < side; ++u) table[v * wide + u] += table[v * wide + u - 1];
            for (std::size_t u = 0; u < side; ++u) {
                if (v > 0) table[v * wide + u] += table[(v - 1) * wide + u];
                counts[Faces[face].Start + v * side + u + 1] = uint32_t(table[v * wide + u]);
            }
        }
    }
    return counts;
}

// Each face's cells after the one before; returns the number of cells.
std::size_t LightRayMap::LayOutFaces(const int32_t (&side)[kFaceCount]) {
    std::size_t start = 0;
    for (int face = 0; face < kFaceCount; ++face) {
        FaceCells& f = Faces[face];
        f.Side = std::max(side[face], 1);
        f.Start = start;
        for (int k = 0; k < 2; ++k) {
            const double width = f.High[k] - f.Low[k];
            f.Scale[k] = width > 0.0 ? f.Side / width : 0.0;
        }
        start += std::size_t(f.Side) * f.Side;
    }
    return start;
}
