#include "tracer/search/primary_ray_grid.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/search_counters.h"

namespace {

// The largest share of the margin a served ray may bring (its origin's taxicab
// norm up to 1e6): every reach and front already includes it.
constexpr double kRayMarginAllowance = 1.0;
constexpr double kMaxServedOrigin = 1e6;
// About this many cells per sphere: short lists at little memory.
constexpr double kCellsPerSphere = 2.0;
constexpr int32_t kMaxCellsPerAxis = 4096;

}  // namespace

PrimaryRayGrid::PrimaryRayGrid(const std::vector<CulledSphere>& spheres) {
    if (spheres.empty()) return;
    double high[2] = {-INFINITY, -INFINITY};
    Low[0] = Low[1] = INFINITY;
    std::vector<Candidate> all;
    for (const CulledSphere& entry : spheres) {
        const VECTOR_3D& center = entry.Sphere->GetCenter();
        const double reach = SphereBoxHalfExtent(*entry.Sphere) + kRayMarginAllowance;
        all.push_back({entry, {center.x, center.y}, reach, center.z + reach});
        for (int axis = 0; axis < 2; ++axis) {
            Low[axis] = std::min(Low[axis], all.back().Center[axis] - reach);
            high[axis] = std::max(high[axis], all.back().Center[axis] + reach);
        }
    }
    const double area = (high[0] - Low[0]) * (high[1] - Low[1]);
    CellSize = std::max({std::sqrt(area / (kCellsPerSphere * double(spheres.size()))),
                         (high[0] - Low[0]) / kMaxCellsPerAxis,
                         (high[1] - Low[1]) / kMaxCellsPerAxis, 1e-3});
    for (int axis = 0; axis < 2; ++axis) {
        Cells[axis] = std::max(1, int32_t(std::ceil((high[axis] - Low[axis]) / CellSize)));
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.Front > b.Front; });
    const auto cellsOf = [&](uint32_t slot, auto visit) { ForEachCell(all[slot], visit); };
    if (Lists.Build(std::size_t(Cells[0]) * Cells[1], all.size(), cellsOf)) {
        Candidates = std::move(all);
    }
}

// Every cell the candidate's reach may cover, until visit returns false.
template <class Visit>
void PrimaryRayGrid::ForEachCell(const Candidate& c, Visit visit) const {
    int32_t first[2], last[2];
    for (int axis = 0; axis < 2; ++axis) {
        // Widened far beyond the rounding of the cell arithmetic, which is
        // monotone: a ray within reach then always finds its cell in the span.
        const double span =
            c.Reach * (1.0 + kRelativeSlack) + kRelativeSlack * std::fabs(c.Center[axis]);
        const double low = (c.Center[axis] - span - Low[axis]) / CellSize;
        const double high = (c.Center[axis] + span - Low[axis]) / CellSize;
        first[axis] = std::clamp(int32_t(std::floor(low)), 0, Cells[axis] - 1);
        last[axis] = std::clamp(int32_t(std::floor(high)), 0, Cells[axis] - 1);
    }
    for (int32_t y = first[1]; y <= last[1]; ++y) {
        for (int32_t x = first[0]; x <= last[0]; ++x) {
            if (!visit(std::size_t(y) * Cells[0] + x)) return;
        }
    }
}

// The margin is PrepareCullingRay's, kRelativeMargin times the origin's
// taxicab norm; within the allowance the origin is small, and with this
// direction the ray is well-conditioned.
bool PrimaryRayGrid::Serves(const RAY& ray) const {
    return !Lists.Empty() && ray.Direction.x == 0.0 && ray.Direction.y == 0.0 &&
           ray.Direction.z == -1.0 &&
           std::islessequal(RayMargin(ray.Origin), kRayMarginAllowance) &&
           WithinMagnitude(ray.Origin.z, kMaxServedOrigin);
}

void PrimaryRayGrid::Search(const RAY& ray, NearestHit& hit) const {
    const double cellX = std::floor((ray.Origin.x - Low[0]) / CellSize);
    const double cellY = std::floor((ray.Origin.y - Low[1]) / CellSize);
    // Outside the grid no sphere comes within reach of the ray.
    if (!(cellX >= 0 && cellX < Cells[0] && cellY >= 0 && cellY < Cells[1])) return;
    const std::size_t cell = std::size_t(cellY) * Cells[0] + std::size_t(cellX);
    for (const uint32_t* slot = Lists.begin(cell); slot != Lists.end(cell); ++slot) {
        const Candidate& c = Candidates[*slot];
        // The hit's truncated distance is at least trunc(origin z - front) > that - 1;
        // one more covers the rounding of the difference. Later fronts are lower.
        if (ray.Origin.z - c.Front - 2.0 > double(hit.BestDistance())) return;
        const double dx = c.Center[0] - ray.Origin.x, dy = c.Center[1] - ray.Origin.y;
        if (dx * dx + dy * dy > c.Reach * c.Reach || hit.Skips(c.Entry.Index)) continue;
        VECTOR_3D point;
        CountObjectTest();
        if (c.Entry.Sphere->IntersectPointAlongNegativeZ(ray, point)) {
            hit.OfferSphere(c.Entry.Index, point, *c.Entry.Sphere);
        }
    }
}

std::size_t PrimaryRayGrid::MemoryBytes() const {
    return Candidates.capacity() * sizeof(Candidate) + Lists.MemoryBytes();
}
