#include "tracer/search/light_ray_map.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/search/ball_reach.h"

namespace {

// About this many cells per sphere in all, shared among the faces by the
// spheres each face sees, at most this many per side of a face.
constexpr double kCellsPerSphere = 8.0;
constexpr int32_t kMaxCellsPerSide = 1024;
// A grid too full for its lists is tried again with half as many cells per
// side, while a face keeps at least this many: coarser ones would list too much.
constexpr int32_t kMinRetriedSide = 8;

// A face coordinate to its cell of the face's window, monotone; coordinates
// far outside the window are clamped first, so the whole part never overflows.
int32_t CellIndex(double coordinate, double low, double scale, int32_t cells) {
    const double clamped = std::clamp(coordinate, -2.0, 2.0);
    return std::clamp(int32_t(std::floor((clamped - low) * scale)), 0, cells - 1);
}

}  // namespace

LightRayMap::LightRayMap(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres)
    : Origin(origin) {
    const double o[3] = {origin.x, origin.y, origin.z};
    const double rayMargin = ::RayMargin(origin);
    RayMargin = rayMargin;
    std::vector<Candidate> all;
    for (const CulledSphere& entry : spheres) {
        const VECTOR_3D& c = entry.Sphere->GetCenter();
        Candidate candidate{entry, {c.x, c.y, c.z}, SphereBoxHalfExtent(*entry.Sphere), 0.0};
        const double half = candidate.Reach + rayMargin;
        double gaps = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            gaps += std::max(0.0, std::fabs(candidate.Center[axis] - o[axis]) - half);
        }
        // Each axis loses less than 1 to truncation; the slack covers the rounding.
        const double scale = TaxicabNorm(origin) + TaxicabNorm(c) + half;
        candidate.LeastDistance = gaps * (1.0 - kRelativeSlack) - kRelativeSlack * scale - 4.0;
        all.push_back(candidate);
    }
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        return a.LeastDistance < b.LeastDistance;
    });
    const auto cellsOf = [&](uint32_t slot, auto visit) {
        const Candidate& c = all[slot];
        double low[3], high[3];
        BoxAround(c.Center, c.Reach, low, high);
        ForEachCell(low, high, visit);
    };
    if (!BuildCells(all, cellsOf)) return;
    Candidates = std::move(all);
    for (std::size_t slot = 0; slot < Candidates.size(); slot += kBlockSlots) {
        BlockLeast.push_back(Candidates[slot].LeastDistance);
    }
}

// The window of each face: the face coordinates of every direction into some
// candidate's box, so the cells lie where the spheres are seen.
void LightRayMap::FitWindows(const std::vector<Candidate>& all, double (&seen)[kFaceCount]) {
    for (FaceCells& face : Faces) face = {{2.0, 2.0}, {-2.0, -2.0}, {0.0, 0.0}, 1, 0};
    for (const Candidate& c : all) {
        double low[3], high[3];
        BoxAround(c.Center, c.Reach, low, high);
        for (int face = 0; face < kFaceCount; ++face) {
            double range[2][2];
            if (!FaceRange(low, high, face, range)) continue;
            seen[face] += 1.0;
            for (int k = 0; k < 2; ++k) {
                Faces[face].Low[k] = std::min(Faces[face].Low[k], std::max(range[k][0], -1.0));
                Faces[face].High[k] = std::max(Faces[face].High[k], std::min(range[k][1], 1.0));
            }
        }
    }
}

// Cells on each face in proportion to the spheres it sees; a grid whose lists
// would be too full is tried again coarser, a bounded number of times.
template <class CellsOf>
bool LightRayMap::BuildCells(const std::vector<Candidate>& all, CellsOf cellsOf) {
    double seen[kFaceCount] = {};
    FitWindows(all, seen);
    double total = 0.0;
    for (const double count : seen) total += count;
    int32_t side[kFaceCount];
    for (int face = 0; face < kFaceCount; ++face) {
        const double share = total > 0.0 ? seen[face] / total : 0.0;
        const double cells = kCellsPerSphere * double(all.size()) * share;
        side[face] = std::clamp(int32_t(std::ceil(std::sqrt(cells))), 1, kMaxCellsPerSide);
    }
    for (;;) {
        if (Cells.Build(LayOutFaces(side), all.size(), cellsOf)) return true;
        int32_t largest = 0;
        for (int32_t& s : side) largest = std::max(largest, s /= 2);
        if (largest < kMinRetriedSide) return false;
    }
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

// The box of a sphere grown by the rays' margin, relative to the origin. The
// slack here and on the face coordinates lies far above the rounding of a hit
// point relative to the origin and of those coordinates, which are monotone:
// a hit's direction then falls in a cell listed.
void LightRayMap::BoxAround(const double (&center)[3], double reach, double (&low)[3],
                            double (&high)[3]) const {
    const double o[3] = {Origin.x, Origin.y, Origin.z};
    for (int axis = 0; axis < 3; ++axis) {
        const double relative = center[axis] - o[axis];
        const double half = (reach + RayMargin) * (1.0 + kRelativeSlack) +
                            kRelativeSlack * (std::fabs(center[axis]) + std::fabs(o[axis]));
        low[axis] = relative - half;
        high[axis] = relative + half;
    }
}

// The range of each face coordinate of the directions into the box (relative
// to the origin) whose major axis is the face's; false where there are none.
bool LightRayMap::FaceRange(const double (&low)[3], const double (&high)[3], int face,
                            double (&range)[2][2]) {
    const int a = face / 2, b = (a + 1) % 3, c = (a + 2) % 3;
    const bool negative = face % 2 == 1;
    const double near = negative ? -high[a] : low[a];
    const double far = negative ? -low[a] : high[a];
    if (!(far > 0.0)) return false;
    // x / t over the box part with t in (0, far] or [near, far]: where the
    // box reaches t = 0 a side of it may still bound the coordinate by x / far.
    const int across[2] = {b, c};
    for (int k = 0; k < 2; ++k) {
        const double l = low[across[k]], h = high[across[k]];
        if (near > 0.0) {
            range[k][0] = std::min(l / near, l / far);
            range[k][1] = std::max(h / near, h / far);
        } else {
            range[k][0] = l > 0.0 ? l / far : -1.0;
            range[k][1] = h < 0.0 ? h / far : 1.0;
        }
        range[k][0] -= kRelativeSlack;
        range[k][1] += kRelativeSlack;
    }
    return !(range[0][0] > 1.0 || range[0][1] < -1.0 || range[1][0] > 1.0 || range[1][1] < -1.0);
}

// Visits every cell of every face that a direction into the box (relative to
// the origin) may fall in; false as soon as visit returns false.
template <class Visit>
bool LightRayMap::ForEachCell(const double (&low)[3], const double (&high)[3], Visit visit) const {
    for (int face = 0; face < kFaceCount; ++face) {
        double range[2][2];
        if (!FaceRange(low, high, face, range)) continue;
        const FaceCells& f = Faces[face];
        const int32_t lastV = CellIndex(range[1][1], f.Low[1], f.Scale[1], f.Side);
        const int32_t firstU = CellIndex(range[0][0], f.Low[0], f.Scale[0], f.Side);
        const int32_t lastU = CellIndex(range[0][1], f.Low[0], f.Scale[0], f.Side);
        for (int32_t v = CellIndex(range[1][0], f.Low[1], f.Scale[1], f.Side); v <= lastV; ++v) {
            for (int32_t u = firstU; u <= lastU; ++u) {
                if (!visit(f.Start + std::size_t(v) * f.Side + u)) return false;
            }
        }
    }
    return true;
}

// A candidate's box, where its hits lie, is at least LeastDistance + 4 from the
// point in taxicab measure, so at least that over sqrt(3) in Euclidean. The
// slots hold the nearest first, so a cell's list, in slot order, ends at the
// first slot beyond reach; the table of blocks tells which slots lie within
// it and beyond it, and only those between are read. Each cell looked at
// counts against the budget as well, so a huge sphere's walk over many cells
// stops too.
bool LightRayMap::SlotsNear(const SPHERE& sphere, double reach, std::span<uint32_t> near,
                            std::size_t& count) const {
    constexpr double kInverseSqrt3 = 0.57735;  // rounded down
    const auto within = [reach](double least) { return !((least + 4.0) * kInverseSqrt3 > reach); };
    const uint32_t blocks = uint32_t(
        std::partition_point(BlockLeast.begin(), BlockLeast.end(), within) - BlockLeast.begin());
    const uint32_t surelyWithin = blocks == 0 ? 0 : (blocks - 1) * kBlockSlots + 1;
    const uint32_t beyond =
        uint32_t(std::min<std::size_t>(blocks * kBlockSlots, Candidates.size()));
    const VECTOR_3D& c = sphere.GetCenter();
    const double center[3] = {c.x, c.y, c.z};
    double low[3], high[3];
    BoxAround(center, SphereBoxHalfExtent(sphere), low, high);
    std::size_t spent = 0;
    count = 0;
    return ForEachCell(low, high, [&](std::size_t cell) {
        if (++spent > near.size()) return false;
        for (const uint32_t* slot = Cells.begin(cell); slot != Cells.end(cell); ++slot) {
            if (*slot >= beyond) break;
            if (*slot >= surelyWithin && !within(Candidates[*slot].LeastDistance)) break;
            if (++spent > near.size()) return false;
            near[count++] = *slot;  // count < spent
        }
        return true;
    });
}

std::size_t LightRayMap::CellOf(const double (&d)[3]) const {
    const double magnitude[3] = {std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])};
    int a = 0;
    if (magnitude[1] > magnitude[a]) a = 1;
    if (magnitude[2] > magnitude[a]) a = 2;
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    const FaceCells& f = Faces[2 * a + (d[a] < 0.0 ? 1 : 0)];
    const int32_t u = CellIndex(d[b] / magnitude[a], f.Low[0], f.Scale[0], f.Side);
    const int32_t v = CellIndex(d[c] / magnitude[a], f.Low[1], f.Scale[1], f.Side);
    return f.Start + std::size_t(v) * f.Side + u;
}

bool LightRayMap::Serves(const RAY& ray) const {
    return !Cells.Empty() && ray.Origin.x == Origin.x && ray.Origin.y == Origin.y &&
           ray.Origin.z == Origin.z;
}

void LightRayMap::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    const std::size_t cell = CellOf(cullingRay.Direction);
    for (const uint32_t* slot = Cells.begin(cell); slot != Cells.end(cell); ++slot) {
        const Candidate& c = Candidates[*slot];
        if (c.LeastDistance > double(hit.BestDistance())) return;  // later boxes lie farther
        if (!LineMayHit(c.Center, c.Reach, cullingRay) || hit.Skips(c.Entry.Index)) continue;
        if (!MayBeatBest(c.Center, c.Reach, cullingRay, hit.BestDistance())) continue;
        hit.TestSphere(c.Entry.Index, *c.Entry.Sphere, ray);
    }
}

std::size_t LightRayMap::MemoryBytes() const {
    return Candidates.capacity() * sizeof(Candidate) + Cells.MemoryBytes() +
           BlockLeast.capacity() * sizeof(double);
}
