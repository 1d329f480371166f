#include "tracer/search/light_ray_map.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/search/ball_reach.h"
#include "tracer/search/packed_sphere_tests.h"

namespace {

// The walk of a cell's list reads candidates all over the table: each is
// asked for this many slots ahead, so the reads overlap.
constexpr std::ptrdiff_t kPrefetchAhead = 4;

// A face coordinate to its cell of the face's window, monotone; coordinates
// far outside the window are clamped first. The cell is the whole part, cut
// towards zero: that and the floor differ only below 0, where the clamp gives
// cell 0 either way. A part beyond an int32_t is cut to its least value, as
// the instruction does, and so lands in cell 0 as well.
[[gnu::always_inline]] inline int32_t CellIndex(double coordinate, double low, double scale,
                                                int32_t cells) {
    const double clamped = std::clamp(coordinate, -2.0, 2.0);
    return std::clamp(_mm_cvttsd_si32(_mm_set_sd((clamped - low) * scale)), 0, cells - 1);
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
    const int across[2] = {b, c};
    // A box wholly beyond the face's cone across it has every coordinate
    // there at least x / far, which rounds and takes the slack above 1: no
    // direction left, known without dividing. Far from the ends of the range
    // the product's rounding is far below the factor's 1e-7.
    if (far > 1e-300 && far < 1e300) {
        const double beyond = far * (1.0 + 1e-7);
        for (const int k : across) {
            if (low[k] > beyond || -high[k] > beyond) return false;
        }
    }
    // x / t over the box part with t in (0, far] or [near, far]: where the
    // box reaches t = 0 a side of it may still bound the coordinate by x / far.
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

// The ball inside BoxAround's box: its radius takes the same slack, with the
// coordinates' share summed over the axes, which bounds the rounding of the
// relative centre in every direction at once.
void LightRayMap::BallAround(const double (&center)[3], double reach, double (&relative)[3],
                             double& radius) const {
    const double o[3] = {Origin.x, Origin.y, Origin.z};
    double scale = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        relative[axis] = center[axis] - o[axis];
        scale += std::fabs(center[axis]) + std::fabs(o[axis]);
    }
    radius = (reach + RayMargin) * (1.0 + kRelativeSlack) + kRelativeSlack * scale;
}

// A hit a sphere's test reports lies at t > 0 on the ray with its real point
// O + t D within the reach and the ray's margin of the centre (ball_reach.h),
// so in the ball around relative: the ray's direction points into it, and
// its face coordinates lie between those of the two lines from the origin
// that touch the ball's shadow on the plane of the face's axis and the
// coordinate's. With the ball at x0 ahead of the origin along the axis and
// y0 across, those slopes are (x0 y0 -+ r sqrt(x0^2 + y0^2 - r^2)) / (x0^2 -
// r^2). Seen from so near that the ball comes within twice its radius of the
// face's plane, the box's range stays: there the slopes lose their precision.
// Seen on a slant a box reaches up to twice as far as its ball in each
// coordinate, so the ball's range lists the sphere in far fewer cells. The
// slopes' rounding (a few u times (|x0 y0| + r S) / (x0^2 - r^2), S the
// square root, x0^2 - r^2 being at least 3/4 x0^2 and so within a few u of
// exact) and that of
// the direction's own coordinates (below u, the coordinate being at most 1
// where the direction's major axis is the face's) lie far below the widening.
// False where no direction with the face's major axis is left.
bool LightRayMap::NarrowToBall(const double (&relative)[3], double radius, int face,
                               double (&range)[2][2]) {
    const int a = face / 2, b = (a + 1) % 3, c = (a + 2) % 3;
    const double x0 = face % 2 == 1 ? -relative[a] : relative[a];
    if (!(x0 >= 2.0 * radius) || !WithinMagnitude(x0, 1e100)) return true;
    const double ahead = x0 * x0 - radius * radius;
    const int across[2] = {b, c};
    for (int k = 0; k < 2; ++k) {
        const double y0 = relative[across[k]];
        if (!WithinMagnitude(y0, 1e100)) continue;
        const double middle = x0 * y0;
        const double spread = radius * std::sqrt(x0 * x0 + y0 * y0 - radius * radius);
        const double widen = kRelativeSlack * (1.0 + (std::fabs(middle) + spread) / ahead);
        range[k][0] = std::max(range[k][0], (middle - spread) / ahead - widen);
        range[k][1] = std::min(range[k][1], (middle + spread) / ahead + widen);
    }
    return !(range[0][0] > range[0][1] || range[1][0] > range[1][1] || range[0][0] > 1.0 ||
             range[0][1] < -1.0 || range[1][0] > 1.0 || range[1][1] < -1.0);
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
// it and beyond it, and the first beyond it of those between is found once. Each cell looked at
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
    // Within the last block too the candidates lie nearest first: the first
    // one beyond reach there ends every cell's walk, found once.
    const auto firstBeyond = std::partition_point(
        Candidates.begin() + std::min(surelyWithin, beyond), Candidates.begin() + beyond,
        [&within](const Candidate& candidate) { return within(candidate.LeastDistance); });
    const uint32_t end = uint32_t(firstBeyond - Candidates.begin());
    const VECTOR_3D& c = sphere.GetCenter();
    const double center[3] = {c.x, c.y, c.z};
    double low[3], high[3];
    BoxAround(center, SphereBoxHalfExtent(sphere), low, high);
    std::size_t spent = 0;
    count = 0;
    return ForEachCell(low, high, [&](std::size_t cell) {
        if (++spent > near.size()) return false;
        for (const uint32_t* slot = Cells.begin(cell); slot != Cells.end(cell); ++slot) {
            if (*slot >= end) break;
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

// Two candidates at a time: their line tests and MayBeatBest at once, which
// depend on nothing else, then each candidate's test in turn as one at a
// time would. Slots ascend, so the second's box lies no nearer than the
// first's: while it is within the best, so is the first's, and once it is
// not, the list ends after the first. Where the first's hit lowers the best,
// the second is asked again at the new best.
void LightRayMap::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    const std::size_t cell = CellOf(cullingRay.Direction);
    const uint32_t* slot = Cells.begin(cell);
    const uint32_t* const end = Cells.end(cell);
    const PackedLineRay packed(cullingRay);
    for (; end - slot >= 2; slot += 2) {
        if (end - slot > kPrefetchAhead + 1) {
            __builtin_prefetch(&Candidates[slot[kPrefetchAhead]]);
            __builtin_prefetch(&Candidates[slot[kPrefetchAhead + 1]]);
        }
        const Candidate& first = Candidates[slot[0]];
        const Candidate& second = Candidates[slot[1]];
        const int64_t best = hit.BestDistance();
        const bool lastPair = second.LeastDistance > double(best);
        if (lastPair && first.LeastDistance > double(best)) return;
        const __m128d xy0 = _mm_loadu_pd(&first.Center[0]), xy1 = _mm_loadu_pd(&second.Center[0]);
        const __m128d zr0 = _mm_loadu_pd(&first.Center[2]), zr1 = _mm_loadu_pd(&second.Center[2]);
        const __m128d x = _mm_unpacklo_pd(xy0, xy1), y = _mm_unpackhi_pd(xy0, xy1);
        const __m128d z = _mm_unpacklo_pd(zr0, zr1), reach = _mm_unpackhi_pd(zr0, zr1);
        const int lines = LinesMayHit(x, y, z, reach, packed);
        int passes = lines & MayBeatBestPair(x, y, z, reach, packed, cullingRay, best);
        if (passes & 1) TestCandidate(first, ray, hit);
        if (lastPair) return;  // the best only falls
        if (hit.BestDistance() != best) {
            if (second.LeastDistance > double(hit.BestDistance())) return;
            passes = (lines & 2) != 0 && MayBeatBest(second.Center, second.Reach, cullingRay,
                                                     hit.BestDistance())
                         ? 2
                         : 0;
        }
        if (passes & 2) TestCandidate(second, ray, hit);
    }
    if (slot == end) return;
    const Candidate& last = Candidates[*slot];
    if (last.LeastDistance > double(hit.BestDistance())) return;
    if (!LineMayHit(last.Center, last.Reach, cullingRay)) return;
    if (MayBeatBest(last.Center, last.Reach, cullingRay, hit.BestDistance()))
        TestCandidate(last, ray, hit);
}

std::size_t LightRayMap::MemoryBytes() const {
    return Candidates.capacity() * sizeof(Candidate) + Cells.MemoryBytes() +
           BlockLeast.capacity() * sizeof(double);
}
