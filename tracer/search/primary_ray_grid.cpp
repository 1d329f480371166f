#include "tracer/search/primary_ray_grid.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/search/stable_order.h"
#include "tracer/search_counters.h"

namespace {

// The largest share of the margin a served ray may bring (its origin's taxicab
// norm up to 1e6): every reach and front already includes it.
constexpr double kRayMarginAllowance = 1.0;
constexpr double kMaxServedOrigin = 1e6;
// About this many cells per sphere: short lists at little memory.
constexpr double kCellsPerSphere = 2.0;
constexpr int32_t kMaxCellsPerAxis = 4096;
// Lists cut below covering spheres: the origins they serve lie at most this
// far above every sphere's front, the walk that cuts them looks at no more
// than this many cells per sphere, and a sphere is left out whose front lies
// this far below another's sure hit: a hit on it lies more than a whole unit
// farther down, so its truncated distance is greater, not even a tie.
constexpr double kMaxCoveredOriginHeight = 4096.0;
constexpr std::size_t kMaxCoverVisitsPerSphere = 256;
// Cut lists pay only where the cuts are deep: a scene whose lists keep more
// than this many entries per sphere is left to the hierarchy, which needs no
// more memory.
constexpr std::size_t kMaxCoveredSlotsPerSphere = 4;
constexpr double kCutAllowance = 2.0;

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
    all = HighestFirst(all);
    const double area = (high[0] - Low[0]) * (high[1] - Low[1]);
    LayOutCells(high, std::sqrt(area / (kCellsPerSphere * double(all.size()))));
    const auto cellsOf = [&](uint32_t slot, auto visit) { ForEachCell(all[slot], visit); };
    if (Lists.Build(std::size_t(Cells[0]) * Cells[1], all.size(), cellsOf) ||
        BuildCoveredLists(all, high)) {
        Candidates = std::move(all);
    }
}

// The candidates highest front first, equal ones in table order: the order of
// the fronts negated, least first, so only they are sorted and each candidate
// is moved once.
std::vector<PrimaryRayGrid::Candidate> PrimaryRayGrid::HighestFirst(
    const std::vector<Candidate>& all) {
    std::vector<double> depth(all.size());
    for (std::size_t n = 0; n < all.size(); ++n) depth[n] = -all[n].Front;
    const std::vector<uint32_t> order = StableAscendingOrder(depth);
    std::vector<Candidate> sorted;
    sorted.reserve(all.size());
    for (const uint32_t n : order) sorted.push_back(all[n]);
    return sorted;
}

// Cells of about size, no more than kMaxCellsPerAxis a side, over [Low, high].
void PrimaryRayGrid::LayOutCells(const double (&high)[2], double size) {
    CellSize = std::max(
        {size, (high[0] - Low[0]) / kMaxCellsPerAxis, (high[1] - Low[1]) / kMaxCellsPerAxis, 1e-3});
    for (int axis = 0; axis < 2; ++axis) {
        Cells[axis] = std::max(1, int32_t(std::ceil((high[axis] - Low[axis]) / CellSize)));
    }
}

// Where the spheres crowd so that every cell would list too many: cells of
// half the middle reach, and each cell's list cut below the lowest point at
// which a sphere that certainly covers the cell is entered (CutBelowCover).
// The walk over the cells, which decides the cuts, is bounded, and so are the
// entries it keeps; the lists replay them.
bool PrimaryRayGrid::BuildCoveredLists(const std::vector<Candidate>& all, const double (&high)[2]) {
    std::vector<double> reaches;
    for (const Candidate& c : all) reaches.push_back(c.Reach);
    std::nth_element(reaches.begin(), reaches.begin() + reaches.size() / 2, reaches.end());
    LayOutCells(high, reaches[reaches.size() / 2] / 2);
    TopFront = all.front().Front;
    CutBelowCover = true;
    std::vector<double> cut(std::size_t(Cells[0]) * Cells[1], -INFINITY);
    std::vector<uint32_t> listed, firstListed;
    const std::size_t budget = kMaxCoverVisitsPerSphere * all.size();
    const std::size_t maxListed = kMaxCoveredSlotsPerSphere * all.size();
    std::size_t visits = 0;
    for (const Candidate& c : all) {
        firstListed.push_back(uint32_t(listed.size()));
        ForEachCell(c, [&](std::size_t cell) {
            if (++visits > budget) return false;
            if (c.Front < cut[cell]) return true;
            listed.push_back(uint32_t(cell));
            cut[cell] = std::max(cut[cell], LowestSureEntry(c, cell) - kCutAllowance);
            return true;
        });
        if (visits > budget || listed.size() > maxListed) return false;
    }
    firstListed.push_back(uint32_t(listed.size()));
    const auto cellsOf = [&](uint32_t slot, auto visit) {
        for (uint32_t i = firstListed[slot]; i < firstListed[slot + 1]; ++i) {
            if (!visit(listed[i])) return;
        }
    };
    return Lists.Build(cut.size(), all.size(), cellsOf);
}

// Below the z of the hit the candidate's test certainly reports for every ray
// the search sends to cell from an origin CutBelowCover serves; -infinity
// where some such ray might miss it. From above the sphere the test reports
// the entry, z = C.z + sqrt(disc), and along -z the discriminant is R^2 - dx^2
// - dy^2 up to a few roundings of the squares of dx, dy, L.z and R, far below
// kRelativeSlack times them. The cell is widened by the rounding of the
// search's cell arithmetic; the hit's z is off by a few roundings of the
// coordinates, far below kRelativeSlack times them.
double PrimaryRayGrid::LowestSureEntry(const Candidate& c, std::size_t cell) const {
    const std::size_t index[2] = {cell % std::size_t(Cells[0]), cell / std::size_t(Cells[0])};
    const SPHERE& sphere = *c.Entry.Sphere;
    const double radius = sphere.GetRadius(), z = sphere.GetCenter().z;
    const double heightAbove = TopFront + kMaxCoveredOriginHeight - z;
    const double sure =
        radius * radius - kRelativeSlack * (2.0 * radius * radius + heightAbove * heightAbove);
    double farthest = 0.0;
    for (int axis = 0; axis < 2; ++axis) {
        const double low = Low[axis] + double(index[axis]) * CellSize;
        const double high = Low[axis] + double(index[axis] + 1) * CellSize;
        const double widen =
            kRelativeSlack * (std::fabs(Low[axis]) + std::fabs(low) + std::fabs(high) + CellSize);
        const double gap = std::max(std::fabs(low - widen - c.Center[axis]),
                                    std::fabs(high + widen - c.Center[axis]));
        farthest += gap * gap;
    }
    const double disc = sure - farthest * (1.0 + kRelativeSlack);
    if (!(disc >= 0.0)) return -INFINITY;
    const double coordinates = std::fabs(TopFront) + kMaxCoveredOriginHeight + std::fabs(z);
    return z + std::sqrt(disc) * (1.0 - kRelativeSlack) -
           kRelativeSlack * (coordinates + std::fabs(radius));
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
// Lists cut below a covering sphere serve only rays from above every sphere,
// which that sphere's test certainly hits, and that leave no sphere out.
bool PrimaryRayGrid::Serves(const RAY& ray, bool skipsAny) const {
    const bool served = !Lists.Empty() && ray.Direction.x == 0.0 && ray.Direction.y == 0.0 &&
                        ray.Direction.z == -1.0 &&
                        std::islessequal(RayMargin(ray.Origin), kRayMarginAllowance) &&
                        WithinMagnitude(ray.Origin.z, kMaxServedOrigin);
    if (!served || !CutBelowCover) return served;
    return std::isgreaterequal(ray.Origin.z, TopFront) &&
           std::islessequal(ray.Origin.z, TopFront + kMaxCoveredOriginHeight) && !skipsAny;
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
