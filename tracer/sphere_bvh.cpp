#include "tracer/sphere_bvh.h"

#include <algorithm>
#include <limits>

#include "tracer/search_counters.h"

namespace {

// The search's stack holds at most one entry more than the depth (below 72).
constexpr int kMaxStackDepth = 96;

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
double LeastTruncatedDistance(double tEnter, const CullingRay& ray) {
    return tEnter * ray.DirectionTaxicabNorm * (1.0 - kDistanceRounding) - ray.DistanceSlack;
}

}  // namespace

// Whether the ray's line passes within the sphere's box half extent (grown by
// the ray's margin) of its centre: |(C - O) x D|^2 <= reach^2 |D|^2. The
// rounding of these few products is far below the margins, so a sphere that
// fails cannot report a hit.
bool SphereBvh::MayHit(const Leaf& leaf, const CullingRay& ray) {
    const double lx = leaf.Center[0] - ray.Origin[0];
    const double ly = leaf.Center[1] - ray.Origin[1];
    const double lz = leaf.Center[2] - ray.Origin[2];
    const double* d = ray.Direction;
    const double cx = ly * d[2] - lz * d[1];
    const double cy = lz * d[0] - lx * d[2];
    const double cz = lx * d[1] - ly * d[0];
    const double reach = leaf.Reach + ray.Margin;
    return cx * cx + cy * cy + cz * cz <= reach * reach * ray.DirectionSquared;
}

std::size_t SphereBvh::MemoryBytes() const {
    return Nodes.capacity() * sizeof(Node) + Leaves.capacity() * sizeof(Leaf);
}

template <unsigned ParallelAxes>
void SphereBvh::SearchFrom(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    double rootEnter = 0.0;
    if (Leaves.empty() || !EntersBox<ParallelAxes>(RootBox, cullingRay, rootEnter)) return;
    struct Pending {
        int32_t Reference;
        double Enter;
    };
    Pending stack[kMaxStackDepth];
    int depth = 0;
    stack[depth++] = {Root, rootEnter};
    while (depth > 0) {
        const Pending pending = stack[--depth];
        // Every hit in there lies farther than the best: it cannot win even a tie.
        if (LeastTruncatedDistance(pending.Enter, cullingRay) > double(hit.BestDistance())) {
            continue;
        }
        CountNodeVisit();
        if (pending.Reference < 0) {
            const Leaf& leaf = Leaves[~pending.Reference];
            if (!MayHit(leaf, cullingRay)) continue;
            VECTOR_3D point, normal;
            CountObjectTest();
            if (leaf.Entry.Sphere->Intersect(ray, point, normal)) {
                hit.Offer(leaf.Entry.Index, point, normal);
            }
            continue;
        }
        const Node& node = Nodes[pending.Reference];
        Pending children[2] = {{node.Child[0], 0.0}, {node.Child[1], 0.0}};
        const bool entersBox0 =
            EntersBox<ParallelAxes>(node.ChildBox[0], cullingRay, children[0].Enter);
        const bool entersBox1 =
            EntersBox<ParallelAxes>(node.ChildBox[1], cullingRay, children[1].Enter);
        // A child that cannot beat the best need not wait on the stack.
        const double best = double(hit.BestDistance());
        const bool enters0 =
            entersBox0 && LeastTruncatedDistance(children[0].Enter, cullingRay) <= best;
        const bool enters1 =
            entersBox1 && LeastTruncatedDistance(children[1].Enter, cullingRay) <= best;
        if (enters0 && enters1) {
            // The nearer child goes on top, to be searched first.
            const bool firstIsNearer = children[0].Enter <= children[1].Enter;
            stack[depth++] = children[firstIsNearer ? 1 : 0];
            stack[depth++] = children[firstIsNearer ? 0 : 1];
        } else if (enters0 || enters1) {
            stack[depth++] = children[enters0 ? 0 : 1];
        }
    }
}

// One traversal for each set of axes the direction runs parallel to, so the
// box tests carry no per-axis branch.
void SphereBvh::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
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
