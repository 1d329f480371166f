// The hierarchy's search with a node's four boxes and a leaf's four line tests
// each in one step of AVX2. Only the functions below the target pragma use
// AVX2, and only once FourLanesSupported said yes; the inline functions of the
// headers above it stay baseline wherever they are not inlined here. Every
// lane does what the two-lane search does, in the same order: the same IEEE
// double operations give the same values and decisions, and compare only
// values that are never NaN, so they raise no other flag.

#include <immintrin.h>

#include <cstddef>
#include <limits>

#include "tracer/search/ball_reach.h"
#include "tracer/search/sphere_bvh.h"
#include "tracer/search/sphere_bvh_steps.h"
#include "tracer/search_counters.h"

bool SphereBvh::FourLanesSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();  // may run before the library's own initialisation
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

#pragma GCC push_options
#pragma GCC target("avx2")

// Each value of the culling ray that the box and line tests read, in all four lanes.
struct QuadCullingRay {
    explicit QuadCullingRay(const CullingRay& ray)
        : Margin(_mm256_set1_pd(ray.Margin)),
          DirectionSquared(_mm256_set1_pd(ray.DirectionSquared)),
          DistanceScale(_mm256_set1_pd(ray.DirectionTaxicabNorm)),
          DistanceSlack(_mm256_set1_pd(ray.DistanceSlack)) {
        for (int axis = 0; axis < 3; ++axis) {
            Origin[axis] = _mm256_set1_pd(ray.Origin[axis]);
            Direction[axis] = _mm256_set1_pd(ray.Direction[axis]);
            OriginPlusMargin[axis] = _mm256_set1_pd(ray.OriginPlusMargin[axis]);
            OriginMinusMargin[axis] = _mm256_set1_pd(ray.OriginMinusMargin[axis]);
            InverseDirection[axis] = _mm256_set1_pd(ray.InverseDirection[axis]);
        }
    }
    __m256d Origin[3];
    __m256d Direction[3];
    __m256d Margin;
    __m256d DirectionSquared;
    __m256d OriginPlusMargin[3];
    __m256d OriginMinusMargin[3];
    __m256d InverseDirection[3];
    __m256d DistanceScale;
    __m256d DistanceSlack;
};

namespace {

using sphere_bvh_steps::BitCount;
using sphere_bvh_steps::kFarthestFirst;
using sphere_bvh_steps::kMaxStackDepth;

// The two-lane EnterBoxes for all four children: lane c all ones where the ray
// enters child c's box before limit; tEnter where it enters each.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline __m256d EnterBoxes(const float (&low)[3][4],
                                                 const float (&high)[3][4],
                                                 const QuadCullingRay& ray, __m256d limit,
                                                 __m256d& tEnter) {
    __m256d tNear = _mm256_setzero_pd();
    __m256d tFar = limit;
    __m256d outside = _mm256_setzero_pd();
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis) {
        const __m256d lowGap =
            _mm256_sub_pd(_mm256_cvtps_pd(_mm_load_ps(low[axis])), ray.OriginPlusMargin[axis]);
        const __m256d highGap =
            _mm256_sub_pd(_mm256_cvtps_pd(_mm_load_ps(high[axis])), ray.OriginMinusMargin[axis]);
        if (ParallelAxes & (1u << axis)) {
            const __m256d zero = _mm256_setzero_pd();
            outside = _mm256_or_pd(outside, _mm256_or_pd(_mm256_cmp_pd(lowGap, zero, _CMP_GT_OS),
                                                         _mm256_cmp_pd(highGap, zero, _CMP_LT_OS)));
            continue;
        }
        const __m256d t1 = _mm256_mul_pd(lowGap, ray.InverseDirection[axis]);
        const __m256d t2 = _mm256_mul_pd(highGap, ray.InverseDirection[axis]);
        tNear = _mm256_max_pd(tNear, _mm256_min_pd(t1, t2));
        tFar = _mm256_min_pd(tFar, _mm256_max_pd(t1, t2));
    }
    tEnter = tNear;
    return _mm256_andnot_pd(outside, _mm256_cmp_pd(tNear, tFar, _CMP_LE_OS));
}

// The two-lane LeastTruncatedDistances, four at once.
[[gnu::always_inline]] inline __m256d LeastTruncatedDistances(__m256d tEnter,
                                                              const QuadCullingRay& ray) {
    const __m256d scaled = _mm256_mul_pd(_mm256_mul_pd(tEnter, ray.DistanceScale),
                                         _mm256_set1_pd(1.0 - kRelativeSlack));
    return _mm256_sub_pd(scaled, ray.DistanceSlack);
}

// LinesMayHit (packed_sphere_tests.h) for a leaf's four spheres: bit k set
// where sphere k passes.
[[gnu::always_inline]] inline int LinesMayHit(const double (&center)[3][4],
                                              const double (&reach)[4], const QuadCullingRay& ray) {
    const __m256d lx = _mm256_sub_pd(_mm256_load_pd(center[0]), ray.Origin[0]);
    const __m256d ly = _mm256_sub_pd(_mm256_load_pd(center[1]), ray.Origin[1]);
    const __m256d lz = _mm256_sub_pd(_mm256_load_pd(center[2]), ray.Origin[2]);
    const __m256d* d = ray.Direction;
    const __m256d cx = _mm256_sub_pd(_mm256_mul_pd(ly, d[2]), _mm256_mul_pd(lz, d[1]));
    const __m256d cy = _mm256_sub_pd(_mm256_mul_pd(lz, d[0]), _mm256_mul_pd(lx, d[2]));
    const __m256d cz = _mm256_sub_pd(_mm256_mul_pd(lx, d[1]), _mm256_mul_pd(ly, d[0]));
    const __m256d grown = _mm256_add_pd(_mm256_load_pd(reach), ray.Margin);
    const __m256d square = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(cx, cx), _mm256_mul_pd(cy, cy)), _mm256_mul_pd(cz, cz));
    const __m256d bound = _mm256_mul_pd(_mm256_mul_pd(grown, grown), ray.DirectionSquared);
    return _mm256_movemask_pd(_mm256_cmp_pd(square, bound, _CMP_LE_OS));
}

// The key of kFarthestFirst for these distances, as the two-lane one: bit k
// set where child kComparedPairs[k][0] lies at or beyond kComparedPairs[k][1].
[[gnu::always_inline]] inline int FarthestFirstKey(__m256d least) {
    const __m256d halvesSwapped = _mm256_permute2f128_pd(least, least, 1);  // 2 3 0 1
    const __m256d reversed = _mm256_permute_pd(halvesSwapped, 5);           // 3 2 1 0
    const __m256d neighbours = _mm256_permute_pd(least, 5);                 // 1 0 3 2
    const int across = _mm256_movemask_pd(_mm256_cmp_pd(least, halvesSwapped, _CMP_GE_OS)) & 3;
    const int crossed = _mm256_movemask_pd(_mm256_cmp_pd(least, reversed, _CMP_GE_OS)) & 3;
    const int within = _mm256_movemask_pd(_mm256_cmp_pd(least, neighbours, _CMP_GE_OS));
    return across | crossed << 2 | (within & 1) << 4 | (within & 4) << 3;
}

// Lane c all ones where bit c of the mask is set.
alignas(32) constexpr uint64_t kChildLanes[16][4] = {{0, 0, 0, 0},
                                                     {~0ull, 0, 0, 0},
                                                     {0, ~0ull, 0, 0},
                                                     {~0ull, ~0ull, 0, 0},
                                                     {0, 0, ~0ull, 0},
                                                     {~0ull, 0, ~0ull, 0},
                                                     {0, ~0ull, ~0ull, 0},
                                                     {~0ull, ~0ull, ~0ull, 0},
                                                     {0, 0, 0, ~0ull},
                                                     {~0ull, 0, 0, ~0ull},
                                                     {0, ~0ull, 0, ~0ull},
                                                     {~0ull, ~0ull, 0, ~0ull},
                                                     {0, 0, ~0ull, ~0ull},
                                                     {~0ull, 0, ~0ull, ~0ull},
                                                     {0, ~0ull, ~0ull, ~0ull},
                                                     {~0ull, ~0ull, ~0ull, ~0ull}};

// For each key of kFarthestFirst, the lanes of 32 bits that move a value of
// 64 bits per child into that order.
struct alignas(32) OrderLanes {
    int32_t Lane[8];
};
constexpr std::array<OrderLanes, 64> kFarthestFirstLanes = [] {
    std::array<OrderLanes, 64> lanes{};
    for (std::size_t key = 0; key < 64; ++key) {
        for (int k = 0; k < 4; ++k) {
            lanes[key].Lane[2 * k] = 2 * kFarthestFirst[key][std::size_t(k)];
            lanes[key].Lane[2 * k + 1] = 2 * kFarthestFirst[key][std::size_t(k)] + 1;
        }
    }
    return lanes;
}();

}  // namespace

// The subtrees still to search, as the two-lane search's Pending entries but
// each field in an array of its own, so that four are pushed in two stores.
struct QuadStack {
    double Least[kMaxStackDepth];
    int64_t Reference[kMaxStackDepth];
    int Depth = 0;

    // PopPending's step.
    [[gnu::always_inline]] bool Pop(const NearestHit& hit, int32_t& current) {
        const double best = double(hit.BestDistance());
        while (Depth > 0) {
            --Depth;
            if (!(Least[Depth] > best)) {
                current = int32_t(Reference[Depth]);
                return true;
            }
        }
        return false;
    }
};

namespace {

// The two-lane PushInOrder: the children of enters (lanes all ones, bit c of
// mask for lane c), entered at tEnter, pushed the nearer later.
[[gnu::always_inline]] inline void PushFourInOrder(const int32_t (&child)[4], __m256d enter,
                                                   __m256d enters, int mask,
                                                   const QuadCullingRay& ray, QuadStack& stack) {
    // The children not pushed sort below every one pushed.
    const __m256d least = LeastTruncatedDistances(enter, ray);
    const __m256d below = _mm256_set1_pd(-std::numeric_limits<double>::infinity());
    const int key = FarthestFirstKey(_mm256_blendv_pd(below, least, enters));
    const __m256i order =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kFarthestFirstLanes[key].Lane));
    const __m128i references = _mm_loadu_si128(reinterpret_cast<const __m128i*>(child));
    const __m256i ordered = _mm256_permutevar8x32_epi32(_mm256_cvtepi32_epi64(references), order);
    const __m256 orderedLeast = _mm256_permutevar8x32_ps(_mm256_castpd_ps(least), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(stack.Reference + stack.Depth), ordered);
    _mm256_storeu_ps(reinterpret_cast<float*>(stack.Least + stack.Depth), orderedLeast);
    stack.Depth += BitCount(mask);
}

}  // namespace

// The two-lane Descend, four lanes at once: the children whose boxes the ray
// enters before the best pushed nearer later, all four written, the stack
// grown by those pushed; or, where it enters one only, that one taken as
// current (true), as popping it at once would.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline bool SphereBvh::DescendInFours(const WideNode& node,
                                                             const QuadCullingRay& ray,
                                                             double limit, QuadStack& stack,
                                                             int32_t& current) {
    __m256d enter;
    const __m256d boxes =
        EnterBoxes<ParallelAxes>(node.Low, node.High, ray, _mm256_set1_pd(limit), enter);
    const __m256d children =
        _mm256_load_pd(reinterpret_cast<const double*>(kChildLanes[node.Children]));
    const __m256d enters = _mm256_and_pd(boxes, children);
    // Most steps enter one child at most: it is the next, without the sort
    // and the stack, which the next step would otherwise wait for.
    const int mask = _mm256_movemask_pd(enters);
    if ((mask & (mask - 1)) == 0) {
        if (mask == 0) return false;
        current = node.Child[__builtin_ctz(unsigned(mask))];
        return true;
    }
    PushFourInOrder(node.Child, enter, enters, mask, ray, stack);
    return false;
}

// The two-lane PushSiblings for each ancestor of the leaf of chain's record,
// root first.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline void SphereBvh::PushChainSiblings(const uint32_t* chain,
                                                                const QuadCullingRay& ray,
                                                                double limit,
                                                                QuadStack& stack) const {
    for (uint32_t k = 2; k < chain[1] + 2; ++k) {
        CountNodeVisit();
        const WideNode& node = WideNodes[chain[k] >> 4];
        const uint32_t others = chain[k] & 15;
        __m256d enter;
        const __m256d boxes =
            EnterBoxes<ParallelAxes>(node.Low, node.High, ray, _mm256_set1_pd(limit), enter);
        const __m256d enters = _mm256_and_pd(
            boxes, _mm256_load_pd(reinterpret_cast<const double*>(kChildLanes[others])));
        const int mask = _mm256_movemask_pd(enters);
        if (mask != 0) PushFourInOrder(node.Child, enter, enters, mask, ray, stack);
    }
}

template <unsigned ParallelAxes>
void SphereBvh::SearchInFours(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                              int32_t record) const {
    const QuadCullingRay quadRay(cullingRay);
    QuadStack stack;
    int32_t current = Root;
    double limit = BeatingLimit(cullingRay, hit.BestDistance());
    if (record >= 0) {
        const uint32_t* chain = Chains.data() + record;
        PushChainSiblings<ParallelAxes>(chain, quadRay, limit, stack);
        current = int32_t(chain[0]);
    }
    // What the stack gives back is checked again, as the best may have improved
    // since it went on; a child taken at once was checked against the best of now.
    for (;;) {
        CountNodeVisit();
        if (current < 0) {
            const uint32_t code = uint32_t(~current);
            const LeafBlock& leaf = Leaves[code / kMaxLeafSpheres];
            const int spheres = (2 << (code % kMaxLeafSpheres)) - 1;
            const int passes = LinesMayHit(leaf.Center, leaf.Reach, quadRay) & spheres;
            const int64_t best = hit.BestDistance();
            TestPassing(leaf, passes, ray, cullingRay, hit);
            if (hit.BestDistance() != best) limit = BeatingLimit(cullingRay, hit.BestDistance());
        } else {
            if (DescendInFours<ParallelAxes>(WideNodes[std::size_t(current)], quadRay, limit, stack,
                                             current))
                continue;
        }
        if (!stack.Pop(hit, current)) return;
    }
}

template void SphereBvh::SearchInFours<0>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<1>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<2>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<3>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<4>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<5>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<6>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;
template void SphereBvh::SearchInFours<7>(const RAY&, const CullingRay&, NearestHit&,
                                          int32_t) const;

#pragma GCC pop_options
