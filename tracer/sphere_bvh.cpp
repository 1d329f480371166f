#include "tracer/sphere_bvh.h"

#include <algorithm>
#include <limits>

#include "tracer/search_counters.h"

namespace {

// Below this many levels splits follow the surface area heuristic, further
// down they halve the count, so the depth stays below 40 + 32 and the search's
// stack, one more than the depth, within its bound.
constexpr int kMaxSurfaceAreaLevels = 40;
constexpr int kMaxStackDepth = 96;

double Component(const VECTOR_3D& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

SphereBvh::SphereBvh(const std::vector<CulledSphere>& spheres) {
    if (spheres.empty()) return;
    std::vector<Item> items;
    items.reserve(spheres.size());
    for (const CulledSphere& entry : spheres) {
        Item item{entry, {}, {}};
        const double halfExtent = SphereBoxHalfExtent(*entry.Sphere);
        for (int axis = 0; axis < 3; ++axis) {
            const double center = Component(entry.Sphere->GetCenter(), axis);
            item.Low[axis] = center - halfExtent;
            item.High[axis] = center + halfExtent;
        }
        items.push_back(item);
    }
    Nodes.reserve(2 * items.size() - 1);
    Build(items, 0, items.size(), 0);
}

namespace {

constexpr int kSplitBins = 16;

double Center(const double (&low)[3], const double (&high)[3], int axis) {
    return 0.5 * low[axis] + 0.5 * high[axis];
}

struct Box {
    double Low[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::max()};
    double High[3] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                      std::numeric_limits<double>::lowest()};

    void Grow(const double (&low)[3], const double (&high)[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            Low[axis] = std::min(Low[axis], low[axis]);
            High[axis] = std::max(High[axis], high[axis]);
        }
    }
    double HalfArea() const {
        const double x = High[0] - Low[0], y = High[1] - Low[1], z = High[2] - Low[2];
        return x * y + y * z + z * x;
    }
};

}  // namespace

// The split that the surface area heuristic prefers among a few bins along
// each axis of the box centres; the median when all centres coincide.
template <class Items>
static std::size_t MedianSplit(Items& items, std::size_t begin, std::size_t end, int axis) {
    const std::size_t middle = begin + (end - begin) / 2;
    std::nth_element(items.begin() + begin, items.begin() + middle, items.begin() + end,
                     [axis](const auto& a, const auto& b) {
                         return Center(a.Low, a.High, axis) < Center(b.Low, b.High, axis);
                     });
    return middle;
}

template <class Items>
static std::size_t Split(Items& items, std::size_t begin, std::size_t end, int level) {
    Box centers;
    for (std::size_t i = begin; i < end; ++i) {
        double c[3];
        for (int axis = 0; axis < 3; ++axis) c[axis] = Center(items[i].Low, items[i].High, axis);
        centers.Grow(c, c);
    }
    if (level >= kMaxSurfaceAreaLevels) {
        int widest = 0;
        for (int axis = 1; axis < 3; ++axis) {
            if (centers.High[axis] - centers.Low[axis] > centers.High[widest] - centers.Low[widest]) {
                widest = axis;
            }
        }
        return MedianSplit(items, begin, end, widest);
    }
    double bestCost = std::numeric_limits<double>::infinity();
    int bestAxis = -1;
    double bestPlane = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = centers.High[axis] - centers.Low[axis];
        if (!(extent > 0.0)) continue;
        Box bins[kSplitBins];
        std::size_t counts[kSplitBins] = {};
        for (std::size_t i = begin; i < end; ++i) {
            const double c = Center(items[i].Low, items[i].High, axis);
            const int bin = std::min(kSplitBins - 1, int((c - centers.Low[axis]) / extent * kSplitBins));
            bins[bin].Grow(items[i].Low, items[i].High);
            ++counts[bin];
        }
        for (int split = 1; split < kSplitBins; ++split) {
            Box left, right;
            std::size_t leftCount = 0, rightCount = 0;
            for (int bin = 0; bin < kSplitBins; ++bin) {
                if (counts[bin] == 0) continue;
                (bin < split ? left : right).Grow(bins[bin].Low, bins[bin].High);
                (bin < split ? leftCount : rightCount) += counts[bin];
            }
            if (leftCount == 0 || rightCount == 0) continue;
            const double cost = leftCount * left.HalfArea() + rightCount * right.HalfArea();
            if (cost < bestCost) {
                bestCost = cost;
                bestAxis = axis;
                bestPlane = centers.Low[axis] + extent * split / kSplitBins;
            }
        }
    }
    const std::size_t middle = begin + (end - begin) / 2;
    if (bestAxis < 0) return middle;  // all centres coincide
    const auto first = items.begin() + begin;
    const auto split = std::partition(first, items.begin() + end, [&](const auto& item) {
        return Center(item.Low, item.High, bestAxis) < bestPlane;
    });
    const std::size_t at = std::size_t(split - items.begin());
    return at == begin || at == end ? middle : at;
}

int32_t SphereBvh::Build(std::vector<Item>& items, std::size_t begin, std::size_t end,
                         int level) {
    const int32_t nodeIndex = int32_t(Nodes.size());
    Nodes.push_back(Node{});
    Box bounds;
    for (std::size_t i = begin; i < end; ++i) bounds.Grow(items[i].Low, items[i].High);
    Node node{};
    for (int axis = 0; axis < 3; ++axis) {
        node.Low[axis] = bounds.Low[axis];
        node.High[axis] = bounds.High[axis];
    }
    if (end - begin == 1) {
        node.Sphere = items[begin].Entry.Sphere;
        node.Index = items[begin].Entry.Index;
    } else {
        const std::size_t middle = Split(items, begin, end, level);
        Build(items, begin, middle, level + 1);  // depth first: the first child follows
        node.Index = Build(items, middle, end, level + 1);
    }
    Nodes[nodeIndex] = node;
    return nodeIndex;
}

// The slab test against the box grown by the ray's margin, for t >= 0 (every
// hit has t >= 0); tEnter is where the ray enters that box.
bool SphereBvh::Reaches(const Node& node, const CullingRay& ray, double& tEnter) const {
    tEnter = 0.0;
    double tExit = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double low = node.Low[axis] - ray.Margin;
        const double high = node.High[axis] + ray.Margin;
        const double origin = ray.Origin[axis];
        if (ray.Parallel[axis]) {
            if (origin < low || origin > high) return false;
            continue;
        }
        double t1 = (low - origin) * ray.InverseDirection[axis];
        double t2 = (high - origin) * ray.InverseDirection[axis];
        if (t1 > t2) std::swap(t1, t2);
        tEnter = std::max(tEnter, t1);
        tExit = std::min(tExit, t2);
    }
    return tEnter <= tExit;
}

// A hit in a box the ray enters at tEnter lies at least tEnter |D|_1 from the
// origin in taxicab measure, up to the rounding of the point and of tEnter, and
// |trunc(x)| > |x| - 1 on each axis: its truncated distance lies above this.
double SphereBvh::LeastTruncatedDistance(double tEnter, const CullingRay& ray) {
    return tEnter * ray.DirectionTaxicabNorm * (1.0 - kDistanceRounding) - ray.DistanceSlack;
}

void SphereBvh::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    double rootEnter = 0.0;
    if (Nodes.empty() || !Reaches(Nodes[0], cullingRay, rootEnter)) return;
    struct Pending {
        int32_t Node;
        double Enter;
    };
    Pending stack[kMaxStackDepth];
    int depth = 0;
    stack[depth++] = {0, rootEnter};
    while (depth > 0) {
        const Pending pending = stack[--depth];
        // Every hit in there lies farther than the best: it cannot win even a tie.
        if (LeastTruncatedDistance(pending.Enter, cullingRay) > double(hit.BestDistance())) {
            continue;
        }
        const Node& node = Nodes[pending.Node];
        CountNodeVisit();
        if (node.Sphere != nullptr) {
            VECTOR_3D point, normal;
            CountObjectTest();
            if (node.Sphere->Intersect(ray, point, normal)) hit.Offer(node.Index, point, normal);
            continue;
        }
        const Pending first{pending.Node + 1, 0.0};
        const Pending second{node.Index, 0.0};
        Pending children[2] = {first, second};
        const bool reachesFirst = Reaches(Nodes[first.Node], cullingRay, children[0].Enter);
        const bool reachesSecond = Reaches(Nodes[second.Node], cullingRay, children[1].Enter);
        // The nearer child goes on top, to be searched first.
        if (reachesFirst && reachesSecond && children[0].Enter < children[1].Enter) {
            std::swap(children[0], children[1]);
        }
        if (reachesFirst && reachesSecond) {
            stack[depth++] = children[0];
            stack[depth++] = children[1];
        } else if (reachesFirst || reachesSecond) {
            stack[depth++] = children[reachesFirst ? 0 : 1];
        }
    }
}
