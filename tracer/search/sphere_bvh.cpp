#include "tracer/search/sphere_bvh.h"

#include <emmintrin.h>

#include <algorithm>
#include <limits>

#include "tracer/search/ball_reach.h"
#include "tracer/search_counters.h"

namespace {

// The binary tree's depth stays below 72, so the wide one's below 36, and each
// step down pushes at most three entries.
constexpr int kMaxStackDepth = 112;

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
        const double low = box.Low[axis] - ray.OriginPlusMargin[axis];
        const double high = box.High[axis] - ray.OriginMinusMargin[axis];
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

// A hit in a box the ray enters at tEnter lies at least tEnter |D|_1 from the
// origin in taxicab measure, up to the rounding of the point and of tEnter, and
// |trunc(x)| > |x| - 1 on each axis: its truncated distance lies above this.
// The rounding of the point and of tEnter is relative, kRelativeSlack covers it.
double LeastTruncatedDistance(double tEnter, const CullingRay& ray) {
    return tEnter * ray.DirectionTaxicabNorm * (1.0 - kRelativeSlack) - ray.DistanceSlack;
}

// The ray as the packed test of two child boxes reads it, each value in both lanes.
struct PackedRay {
    explicit PackedRay(const CullingRay& ray)
        : DistanceScale(_mm_set1_pd(ray.DirectionTaxicabNorm)),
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

// A node's bound of both children on one axis, child c in lane c.
[[gnu::always_inline]] inline __m128d LoadPair(const double (&pair)[2]) {
    return _mm_load_pd(pair);
}

// EntersBox for both children of a node at once, lane by lane the same
// arithmetic (no value here is ever NaN); bit c of the result is set when the
// ray enters child c's box.
template <unsigned ParallelAxes>
[[gnu::always_inline]] inline int EnterBoxes(const double (&low)[3][2], const double (&high)[3][2],
                                             const PackedRay& ray, __m128d& tEnter) {
    __m128d tNear = _mm_setzero_pd();
    __m128d tFar = _mm_set1_pd(std::numeric_limits<double>::infinity());
    __m128d outside = _mm_setzero_pd();
#pragma GCC unroll 3
    for (int axis = 0; axis < 3; ++axis) {
        const __m128d lowGap = _mm_sub_pd(LoadPair(low[axis]), ray.OriginPlusMargin[axis]);
        const __m128d highGap = _mm_sub_pd(LoadPair(high[axis]), ray.OriginMinusMargin[axis]);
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

// LeastTruncatedDistance of both lanes.
inline __m128d LeastTruncatedDistances(__m128d tEnter, const PackedRay& ray) {
    const __m128d scaled =
        _mm_mul_pd(_mm_mul_pd(tEnter, ray.DistanceScale), _mm_set1_pd(1.0 - kRelativeSlack));
    return _mm_sub_pd(scaled, ray.DistanceSlack);
}

}  // namespace

std::size_t SphereBvh::MemoryBytes() const {
    return WideNodes.capacity() * sizeof(WideNode) + Leaves.capacity() * sizeof(Leaf);
}

// A leaf of one sphere goes on only once its line test passed; others always may.
[[gnu::always_inline]] inline bool SphereBvh::MayHit(int32_t reference,
                                                     const CullingRay& ray) const {
    if (reference >= 0) return true;
    const uint32_t code = uint32_t(~reference);
    if (code % kMaxLeafSpheres != 0) return true;
    const Leaf& leaf = Leaves[code / kMaxLeafSpheres];
    return LineMayHit(leaf.Center, leaf.Reach, ray);
}

// Each sphere of the leaf whose line test passes and that may still beat the best.
[[gnu::always_inline]] inline void SphereBvh::TestLeaf(int32_t reference, const RAY& ray,
                                                       const CullingRay& cullingRay,
                                                       NearestHit& hit) const {
    const uint32_t code = uint32_t(~reference);
    const Leaf* leaf = &Leaves[code / kMaxLeafSpheres];
    const Leaf* end = leaf + code % kMaxLeafSpheres + 1;
    const bool tested = leaf + 1 == end;  // by MayHit already
    for (; leaf != end; ++leaf) {
        if (hit.Skips(leaf->Entry.Index)) continue;
        if (!tested && !LineMayHit(leaf->Center, leaf->Reach, cullingRay)) continue;
        if (!MayBeatBest(leaf->Center, leaf->Reach, cullingRay, hit.BestDistance())) continue;
        if (LeavesSphere(leaf->Center, leaf->Radius, cullingRay)) continue;
        hit.TestSphere(leaf->Entry.Index, *leaf->Entry.Sphere, ray);
    }
}

// Takes the next pending entry into current, passing over those every hit of
// which lies farther than the best: they cannot win even a tie. False when
// none is left.
[[gnu::always_inline]] inline bool SphereBvh::PopPending(const CullingRay& ray,
                                                         const NearestHit& hit,
                                                         const Pending* stack, int& depth,
                                                         Pending& current) {
    while (depth > 0) {
        current = stack[--depth];
        if (!(LeastTruncatedDistance(current.Enter, ray) > double(hit.BestDistance()))) {
            return true;
        }
    }
    return false;
}

// Of the children of node whose boxes the ray enters (bit c of enters for
// child c, at childEnter[c]) those that pass MayHit: the nearest one next in
// current, the others pushed, the nearer of them later, so popped first. False
// where none is left.
[[gnu::always_inline]] inline bool SphereBvh::Descend(const WideNode& node, int enters,
                                                      const double (&childEnter)[4],
                                                      const CullingRay& ray, Pending* stack,
                                                      int& depth, Pending& current) const {
    Pending entered[4];
    int count = 0;
    for (int child = 0; child < 4; ++child) {
        if (!(enters & (1 << child)) || !MayHit(node.Child[child], ray)) continue;
        Pending entry{node.Child[child], childEnter[child]};
        int at = count++;
        for (; at > 0 && entered[at - 1].Enter < entry.Enter; --at) entered[at] = entered[at - 1];
        entered[at] = entry;
    }
    if (count == 0) return false;
    for (int i = 0; i < count - 1; ++i) stack[depth++] = entered[i];
    current = entered[count - 1];
    return true;
}

template <unsigned ParallelAxes>
void SphereBvh::SearchFrom(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    double rootEnter = 0.0;
    if (Leaves.empty() || !EntersBox<ParallelAxes>(RootBox, cullingRay, rootEnter)) return;
    Pending stack[kMaxStackDepth];
    const PackedRay packedRay(cullingRay);
    int depth = 0;
    if (!MayHit(Root, cullingRay)) return;
    // The nearest child is searched next without a trip over the stack; what the
    // stack gives back is checked again, as the best may have improved since.
    Pending current{Root, rootEnter};
    while (true) {
        CountNodeVisit();
        if (current.Reference < 0) {
            TestLeaf(current.Reference, ray, cullingRay, hit);
        } else {
            const WideNode& node = WideNodes[std::size_t(current.Reference)];
            const __m128d best = _mm_set1_pd(double(hit.BestDistance()));
            alignas(16) double childEnter[4];
            int enters = 0;
            for (int pair = 0; pair < 2; ++pair) {
                __m128d enter;
                const int entersBoxes =
                    EnterBoxes<ParallelAxes>(node.Low[pair], node.High[pair], packedRay, enter);
                // A child that cannot beat the best need not be searched at all.
                const int beats =
                    _mm_movemask_pd(_mm_cmple_pd(LeastTruncatedDistances(enter, packedRay), best));
                enters |= (entersBoxes & beats) << (2 * pair);
                _mm_store_pd(childEnter + 2 * pair, enter);
            }
            enters &= (1 << node.Count) - 1;
            if (Descend(node, enters, childEnter, cullingRay, stack, depth, current)) continue;
        }
        if (!PopPending(cullingRay, hit, stack, depth, current)) return;
    }
}

// One traversal for each set of axes the direction runs parallel to, so the
// box tests carry no per-axis branch.
void SphereBvh::Search(const RAY& ray, const CullingRay& preparedRay, NearestHit& hit) const {
    CullingRay cullingRay = preparedRay;
    PrepareBoxTests(cullingRay);
    const unsigned parallelAxes = (cullingRay.Parallel[0] ? 1u : 0u) |
                                  (cullingRay.Parallel[1] ? 2u : 0u) |
                                  (cullingRay.Parallel[2] ? 4u : 0u);
    switch (parallelAxes) {
        case 0:
            return SearchFrom<0>(ray, cullingRay, hit);
        case 1:
            return SearchFrom<1>(ray, cullingRay, hit);
        case 2:
            return SearchFrom<2>(ray, cullingRay, hit);
        case 3:
            return SearchFrom<3>(ray, cullingRay, hit);
        case 4:
            return SearchFrom<4>(ray, cullingRay, hit);
        case 5:
            return SearchFrom<5>(ray, cullingRay, hit);
        case 6:
            return SearchFrom<6>(ray, cullingRay, hit);
        default:
            return SearchFrom<7>(ray, cullingRay, hit);
    }
}
