#include "tracer/search/sphere_bvh.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

#include "tracer/search/ball_reach.h"
#include "tracer/search/packed_sphere_tests.h"
#include "tracer/search/sphere_bvh_steps.h"
#include "tracer/search_counters.h"

// Each value of the ray in both lanes.
struct PackedCullingRay : PackedLineRay {
    explicit PackedCullingRay(const CullingRay& ray)
        : PackedLineRay(ray),
          DistanceScale(_mm_set1_pd(ray.DirectionTaxicabNorm)),
          DistanceSlack(_mm_set1_pd(ray.DistanceSlack)) {
        for (int axis = 0; axis < 3; ++axis) {
            OriginPlusMargin[axis] = _mm_set1_pd(ray.OriginPlusMargin[axis]);
            OriginMinusMargin[axis] = _mm_set1_pd(ray.OriginMinusMargin[axis]);
            InverseDirection[axis] = _mm_set1_pd(ray.InverseDirection[axis]);
        }
    }
    __m128d OriginPlusMargin[3];
    __m128d OriginMinusMargin[3];
    __m128d InverseDirection[3];
    __m128d DistanceScale;
    __m128d DistanceSlack;
};

namespace {

using sphere_bvh_steps::BitCount;
using sphere_bvh_steps::kFarthestFirst;
using sphere_bvh_steps::kMaxStackDepth;

// The slab test against the box grown by the ray's margin, for t >= 0 (every
// hit has t >= 0); tEnter is where the ray enters that box. Bit a of
// ParallelAxes is set when the direction has no component along axis a: such an
// axis has no inverse and only bounds the origin.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline bool EntersBox(const SphereBvh::Box& box, const CullingRay& ray,
                                             double& tEnter) {
    double tNear = 0.0;
    double tFar = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double low = double(box.Low[axis]) - ray.OriginPlusMargin[axis];
        const double high = double(box.High[axis]) - ray.OriginMinusMargin[axis];
        if (ParallelAxes & (1u << axis)) {
            if (low > 0.0 || high < 0.0) return false;
            continue;
        }
        const double t1 = low * ray.InverseDirection[axis];
        const double t2 = high * ray.InverseDirection[axis];
        tNear = std::max(tNear, std::min(t1, t2));
        tFar = std::min(tFar, std::max(t1, t2));
    }
    tEnter = tNear;
    return tNear <= tFar;
}

// Lanes first and first + 1 of a row of four: a pair of spheres' centre
// coordinate, or of children's bound on one axis, widened to double.
[[gnu::always_inline]] inline __m128d LoadPair(const double (&row)[4], int first) {
    return _mm_load_pd(row + first);
}
[[gnu::always_inline]] inline __m128d LoadPair(const float (&row)[4], int first) {
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(row + first))));
}

// EntersBox for children first and first + 1 of a node at once, lane by lane
// the same arithmetic (no value here is ever NaN); bit c of the result is set
// when the ray enters child first + c's box at or before limit.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline int EnterBoxes(const float (&low)[3][4], const float (&high)[3][4],
                                             int first, const PackedCullingRay& ray, __m128d limit,
                                             __m128d& tEnter) {
    __m128d tNear = _mm_setzero_pd();
    __m128d tFar = limit;
    __m128d outside = _mm_setzero_pd();
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis) {
        const __m128d lowGap = _mm_sub_pd(LoadPair(low[axis], first), ray.OriginPlusMargin[axis]);
        const __m128d highGap =
            _mm_sub_pd(LoadPair(high[axis], first), ray.OriginMinusMargin[axis]);
        if (ParallelAxes & (1u << axis)) {
            const __m128d zero = _mm_setzero_pd();
            outside = _mm_or_pd(outside,
                                _mm_or_pd(_mm_cmpgt_pd(lowGap, zero), _mm_cmplt_pd(highGap, zero)));
            continue;
        }
        const __m128d t1 = _mm_mul_pd(lowGap, ray.InverseDirection[axis]);
        const __m128d t2 = _mm_mul_pd(highGap, ray.InverseDirection[axis]);
        tNear = _mm_max_pd(tNear, _mm_min_pd(t1, t2));
        tFar = _mm_min_pd(tFar, _mm_max_pd(t1, t2));
    }
    tEnter = tNear;
    return _mm_movemask_pd(_mm_andnot_pd(outside, _mm_cmple_pd(tNear, tFar)));
}

// A hit in a box the ray enters at tEnter lies at least tEnter |D|_1 from the
// origin in taxicab measure, up to the rounding of the point and of tEnter, and
// |trunc(x)| > |x| - 1 on each axis: its truncated distance lies above this,
// worked out here for two boxes at once. The rounding of the point and of
// tEnter is relative, kRelativeSlack covers it.
inline __m128d LeastTruncatedDistances(__m128d tEnter, const PackedCullingRay& ray) {
    const __m128d scaled =
        _mm_mul_pd(_mm_mul_pd(tEnter, ray.DistanceScale), _mm_set1_pd(1.0 - kRelativeSlack));
    return _mm_sub_pd(scaled, ray.DistanceSlack);
}

// The line tests of spheres first and first + 1 of a leaf.
[[gnu::always_inline]] inline int LinesMayHit(const double (&center)[3][4],
                                              const double (&reach)[4], int first,
                                              const PackedCullingRay& ray) {
    return LinesMayHit(LoadPair(center[0], first), LoadPair(center[1], first),
                       LoadPair(center[2], first), LoadPair(reach, first), ray);
}

// The key of kFarthestFirst for these distances.
inline int FarthestFirstKey(__m128d least01, __m128d least23) {
    const __m128d least32 = _mm_shuffle_pd(least23, least23, 1);
    const int across = _mm_movemask_pd(_mm_cmpge_pd(least01, least23));
    const int crossed = _mm_movemask_pd(_mm_cmpge_pd(least01, least32));
    const __m128d least02 = _mm_unpacklo_pd(least01, least23);
    const __m128d least13 = _mm_unpackhi_pd(least01, least23);
    const int within = _mm_movemask_pd(_mm_cmpge_pd(least02, least13));
    return across | crossed << 2 | within << 4;
}

// Bit c of these lanes' masks, c = 0, 1: all ones where it is set.
constexpr uint64_t kLaneMaskBits[4][2] = {{0, 0}, {~0ull, 0}, {0, ~0ull}, {~0ull, ~0ull}};

// The lanes of value whose bit of lanes is set, the others -infinity.
inline __m128d KeepLanes(__m128d value, int lanes) {
    const __m128d keep = _mm_load_pd(reinterpret_cast<const double*>(kLaneMaskBits[lanes]));
    const __m128d below = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    return _mm_or_pd(_mm_and_pd(keep, value), _mm_andnot_pd(keep, below));
}

}  // namespace

std::size_t SphereBvh::MemoryBytes() const {
    return WideNodes.capacity() * sizeof(WideNode) + Leaves.capacity() * sizeof(LeafBlock) +
           (Chains.capacity() + RecordByObject.capacity()) * sizeof(int32_t);
}

// Bit c set where the ray enters a node's child c's box at or before limit,
// and least[c / 2] lane c % 2 LeastTruncatedDistances where it enters.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline int EnterChildren(const float (&low)[3][4], const float (&high)[3][4],
                                                const PackedCullingRay& ray, double limit,
                                                __m128d (&least)[2]) {
    int enters = 0;
#pragma GCC unroll 2
    for (int pair = 0; pair < 2; ++pair) {
        __m128d enter;
        enters |= EnterBoxes<ParallelAxes>(low, high, 2 * pair, ray, _mm_set1_pd(limit), enter)
                  << (2 * pair);
        least[pair] = LeastTruncatedDistances(enter, ray);
    }
    return enters;
}

// Each sphere of the leaf whose line test passes and that may still beat the best.
[[gnu::always_inline]] inline void SphereBvh::TestLeaf(int32_t reference, const RAY& ray,
                                                       const CullingRay& cullingRay,
                                                       const PackedCullingRay& packedRay,
                                                       NearestHit& hit) const {
    const uint32_t code = uint32_t(~reference);
    const LeafBlock& leaf = Leaves[code / kMaxLeafSpheres];
    const int spheres = (2 << (code % kMaxLeafSpheres)) - 1;
    const int passes = LinesMayHit(leaf.Center, leaf.Reach, 0, packedRay) |
                       LinesMayHit(leaf.Center, leaf.Reach, 2, packedRay) << 2;
    TestPassing(leaf, passes & spheres, ray, cullingRay, hit);
}

// Pushes the children of node whose boxes the ray enters at or before limit,
// BeatingLimit of the best: the nearer later, so popped first. Where a box is
// entered beyond it, LeastTruncatedDistances there lies above the best (the
// limit divides by 1 - 2 kRelativeSlack against their 1 - kRelativeSlack,
// far more than the eight roundings of both), so the test on the way prunes
// no child that those distances would keep; only the children pushed need
// them, which the stack compares with the best again. Where the ray enters one
// child only, that one is taken as current (true), as popping it at once
// would: most steps, which then need neither the sort nor the stack.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline bool SphereBvh::Descend(const WideNode& node,
                                                      const PackedCullingRay& ray, double limit,
                                                      Pending* stack, int& depth,
                                                      int32_t& current) {
    __m128d least[2];
    const int enters =
        EnterChildren<ParallelAxes>(node.Low, node.High, ray, limit, least) & node.Children;
    if ((enters & (enters - 1)) == 0) {
        if (enters == 0) return false;
        current = node.Child[__builtin_ctz(unsigned(enters))];
        return true;
    }
    PushInOrder(node, least, enters, stack, depth);
    return false;
}

// Pushes the children of node whose bit of enters is set, the nearer later. No
// branch depends on which they are: all four are written, those pushed
// farthest first and then the others, and the stack grows by those pushed.
[[gnu::always_inline]] inline void SphereBvh::PushInOrder(const WideNode& node,
                                                          const __m128d (&least)[2], int enters,
                                                          Pending* stack, int& depth) {
    // Each child's entry, its reference in the low half of the first lane.
    static_assert(sizeof(Pending) == 16 && offsetof(Pending, Least) == 8);
    alignas(16) Pending entries[4];
    const __m128i references = _mm_loadu_si128(reinterpret_cast<const __m128i*>(node.Child));
    const __m128i zero = _mm_setzero_si128();
    const __m128d references01 = _mm_castsi128_pd(_mm_unpacklo_epi32(references, zero));
    const __m128d references23 = _mm_castsi128_pd(_mm_unpackhi_epi32(references, zero));
    double* entry = reinterpret_cast<double*>(entries);
    _mm_store_pd(entry, _mm_unpacklo_pd(references01, least[0]));
    _mm_store_pd(entry + 2, _mm_unpackhi_pd(references01, least[0]));
    _mm_store_pd(entry + 4, _mm_unpacklo_pd(references23, least[1]));
    _mm_store_pd(entry + 6, _mm_unpackhi_pd(references23, least[1]));
    // The children not pushed sort below every one pushed.
    const int key =
        FarthestFirstKey(KeepLanes(least[0], enters & 3), KeepLanes(least[1], enters >> 2));
    const std::array<uint8_t, 4>& order = kFarthestFirst[std::size_t(key)];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) stack[depth + k] = entries[order[std::size_t(k)]];
    depth += BitCount(enters);
}

// A step down the chain of a leaf's ancestors: the children of node in
// others, all but the one towards the leaf, pushed as Descend pushes them, the
// nearer later; the one towards the leaf is searched whether the ray enters its
// box or not, which only tests more. The next step's node is known already, so
// the steps overlap instead of each waiting for the last one's boxes.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline void SphereBvh::PushSiblings(const WideNode& node, int others,
                                                           const PackedCullingRay& ray,
                                                           double limit, Pending* stack,
                                                           int& depth) {
    __m128d least[2];
    const int enters = EnterChildren<ParallelAxes>(node.Low, node.High, ray, limit, least) & others;
    if (enters != 0) PushInOrder(node, least, enters, stack, depth);
}

// From the root, or where record is not -1 from the leaf of that record in
// Chains: the siblings of each of its ancestors, root first, are pushed as the
// steps down to it would push them, and the search goes on from the leaf. Every subtree the search
// from the root could test is the leaf, a sibling of an ancestor or in one, so it is tested against
// the same bounds; so the same hits, whichever leaf.
template <unsigned ParallelAxes>
void SphereBvh::SearchFrom(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                           int32_t record) const {
    double rootEnter = 0.0;
    if (Leaves.empty() || !EntersBox<ParallelAxes>(RootBox, cullingRay, rootEnter)) return;
    if (FourLanes) return SearchInFours<ParallelAxes>(ray, cullingRay, hit, record);
    const PackedCullingRay packedRay(cullingRay);
    Pending stack[kMaxStackDepth];
    int depth = 0;
    int32_t current = Root;
    double limit = BeatingLimit(cullingRay, hit.BestDistance());
    if (record >= 0) {
        const uint32_t* chain = Chains.data() + record;
        for (uint32_t k = 2; k < chain[1] + 2; ++k) {
            CountNodeVisit();
            PushSiblings<ParallelAxes>(WideNodes[chain[k] >> 4], int(chain[k] & 15), packedRay,
                                       limit, stack, depth);
        }
        current = int32_t(chain[0]);
    }
    // What the stack gives back is checked again, as the best may have improved
    // since it went on; a child taken at once was checked against the best of now.
    for (;;) {
        CountNodeVisit();
        if (current < 0) {
            const int64_t best = hit.BestDistance();
            TestLeaf(current, ray, cullingRay, packedRay, hit);
            if (hit.BestDistance() != best) limit = BeatingLimit(cullingRay, hit.BestDistance());
        } else if (Descend<ParallelAxes>(WideNodes[std::size_t(current)], packedRay, limit, stack,
                                         depth, current)) {
            continue;
        }
        if (!PopPending(hit, stack, depth, current)) return;
    }
}

// One traversal for each set of axes the direction runs parallel to, so the
// box tests carry no per-axis branch.
void SphereBvh::Search(const RAY& ray, const CullingRay& preparedRay, NearestHit& hit,
                       int32_t leaving) const {
    const int32_t record = RecordOf(leaving);
    CullingRay cullingRay = preparedRay;
    PrepareBoxTests(cullingRay);
    const unsigned parallelAxes = (cullingRay.Parallel[0] ? 1u : 0u) |
                                  (cullingRay.Parallel[1] ? 2u : 0u) |
                                  (cullingRay.Parallel[2] ? 4u : 0u);
    switch (parallelAxes) {
        case 0:
            return SearchFrom<0>(ray, cullingRay, hit, record);
        case 1:
            return SearchFrom<1>(ray, cullingRay, hit, record);
        case 2:
            return SearchFrom<2>(ray, cullingRay, hit, record);
        case 3:
            return SearchFrom<3>(ray, cullingRay, hit, record);
        case 4:
            return SearchFrom<4>(ray, cullingRay, hit, record);
        case 5:
            return SearchFrom<5>(ray, cullingRay, hit, record);
        case 6:
            return SearchFrom<6>(ray, cullingRay, hit, record);
        default:
            return SearchFrom<7>(ray, cullingRay, hit, record);
    }
}
