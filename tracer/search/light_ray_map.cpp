#include "tracer/search/light_ray_map.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"

namespace {

constexpr int kFaces = 6;
// About this many cells per sphere, at most this many per side of a face.
constexpr double kCellsPerSphere = 8.0;
constexpr int32_t kMaxCellsPerSide = 64;

// A face coordinate in [-1, 1] to its cell, monotone.
int32_t CellIndex(double coordinate, int32_t cells) {
    return std::clamp(int32_t(std::floor((coordinate + 1.0) * 0.5 * cells)), 0, cells - 1);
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
    CellsPerSide =
        std::clamp(int32_t(std::ceil(std::sqrt(kCellsPerSphere * double(all.size()) / kFaces))), 1,
                   kMaxCellsPerSide);
    const std::size_t cells = std::size_t(kFaces) * CellsPerSide * CellsPerSide;
    const auto cellsOf = [&](uint32_t slot, auto visit) {
        const Candidate& c = all[slot];
        double low[3], high[3];
        BoxAround(c.Center, c.Reach, low, high);
        ForEachCell(low, high, visit);
    };
    if (Cells.Build(cells, all.size(), cellsOf)) Candidates = std::move(all);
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

// Visits every cell of every face that a direction into the box (relative to
// the origin) may fall in; false as soon as visit returns false.
template <class Visit>
bool LightRayMap::ForEachCell(const double (&low)[3], const double (&high)[3], Visit visit) const {
    for (int face = 0; face < kFaces; ++face) {
        const int a = face / 2, b = (a + 1) % 3, c = (a + 2) % 3;
        const bool negative = face % 2 == 1;
        const double near = negative ? -high[a] : low[a];
        const double far = negative ? -low[a] : high[a];
        if (!(far > 0.0)) continue;
        // x / t over the box part with t in (0, far] or [near, far]: where the
        // box reaches t = 0 a side of it may still bound the coordinate by x / far.
        double range[2][2];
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
        if (range[0][0] > 1.0 || range[0][1] < -1.0 || range[1][0] > 1.0 || range[1][1] < -1.0)
            continue;
        const std::size_t faceStart = std::size_t(face) * CellsPerSide * CellsPerSide;
        for (int32_t v = CellIndex(range[1][0], CellsPerSide);
             v <= CellIndex(range[1][1], CellsPerSide); ++v) {
            for (int32_t u = CellIndex(range[0][0], CellsPerSide);
                 u <= CellIndex(range[0][1], CellsPerSide); ++u) {
                if (!visit(faceStart + std::size_t(v) * CellsPerSide + u)) return false;
            }
        }
    }
    return true;
}

// A candidate's box, where its hits lie, is at least LeastDistance + 4 from the
// point in taxicab measure, so at least that over sqrt(3) in Euclidean; the
// lists hold the nearest first. Each cell looked at counts against the
// budget as well, so a huge sphere's walk over many cells stops too.
bool LightRayMap::AppendSpheresNear(const SPHERE& sphere, double reach, std::size_t budget,
                                    std::vector<uint32_t>& indices) const {
    constexpr double kInverseSqrt3 = 0.57735;  // rounded down
    const VECTOR_3D& c = sphere.GetCenter();
    const double center[3] = {c.x, c.y, c.z};
    double low[3], high[3];
    BoxAround(center, SphereBoxHalfExtent(sphere), low, high);
    std::size_t spent = 0;
    return ForEachCell(low, high, [&](std::size_t cell) {
        if (++spent > budget) return false;
        for (const uint32_t* slot = Cells.begin(cell); slot != Cells.end(cell); ++slot) {
            const Candidate& candidate = Candidates[*slot];
            if ((candidate.LeastDistance + 4.0) * kInverseSqrt3 > reach) break;
            if (++spent > budget) return false;
            indices.push_back(uint32_t(candidate.Entry.Index));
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
    const int face = 2 * a + (d[a] < 0.0 ? 1 : 0);
    const int32_t u = CellIndex(d[b] / magnitude[a], CellsPerSide);
    const int32_t v = CellIndex(d[c] / magnitude[a], CellsPerSide);
    return std::size_t(face) * CellsPerSide * CellsPerSide + std::size_t(v) * CellsPerSide + u;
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
        hit.TestSphere(c.Entry.Index, *c.Entry.Sphere, ray);
    }
}

std::size_t LightRayMap::MemoryBytes() const {
    return Candidates.capacity() * sizeof(Candidate) + Cells.MemoryBytes();
}
