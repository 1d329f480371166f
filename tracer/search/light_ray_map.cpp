#include "tracer/search/light_ray_map.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/search/ball_reach.h"

namespace {

// A face coordinate to its cell of the face's window, monotone; coordinates
// far outside the window are clamped first, so the whole part never overflows.
int32_t CellIndex(double coordinate, double low, double scale, int32_t cells) {
    const double clamped = std::clamp(coordinate, -2.0, 2.0);
    return std::clamp(int32_t(std::floor((clamped - low) * scale)), 0, cells - 1);
}

}  // namespace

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

LightRayMap::CellRect LightRayMap::RectOf(int face, const double (&range)[2][2]) const {
    const FaceCells& f = Faces[face];
    return {CellIndex(range[0][0], f.Low[0], f.Scale[0], f.Side),
            CellIndex(range[0][1], f.Low[0], f.Scale[0], f.Side),
            CellIndex(range[1][0], f.Low[1], f.Scale[1], f.Side),
            CellIndex(range[1][1], f.Low[1], f.Scale[1], f.Side)};
}

// Visits every cell of every face that a direction into the box (relative to
// the origin) may fall in; false as soon as visit returns false.
template <class Visit>
bool LightRayMap::ForEachCell(const double (&low)[3], const double (&high)[3], Visit visit) const {
    for (int face = 0; face < kFaceCount; ++face) {
        double range[2][2];
        if (!FaceRange(low, high, face, range)) continue;
        if (!VisitRect(face, RectOf(face, range), visit)) return false;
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
