#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "tracer/parallel_build.h"
#include "tracer/search/sphere_bvh.h"

namespace {

// Below this many levels splits follow the surface area heuristic, further
// down they halve the count, so the depth stays below 40 + 32: the search's
// stack holds at most one more entry than the depth.
constexpr int kMaxSurfaceAreaLevels = 40;
// Fewer items than this are not worth a thread of their own.
constexpr std::size_t kMinItemsPerThread = 8192;

double Component(const VECTOR_3D& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The greatest float at or below v (never NaN), as a search node's low bound
// holds it; a high bound is the negated one of -v. Below the float range it is
// -infinity, which the box tests take in their stride, and beyond it the
// greatest float, so no conversion overflows; a value within 2^-100 of 0
// gives 0 or -2^-100, so none lands among the subnormals either.
float FloatAtOrBelow(double v) {
    constexpr double kTiny = 0x1p-100;
    if (v < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    if (v > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::max();
    if (v > -kTiny && v < kTiny) return v >= 0.0 ? 0.0f : -float(kTiny);
    const float rounded = float(v);
    return double(rounded) <= v ? rounded
                                : std::nextafter(rounded, -std::numeric_limits<float>::infinity());
}

}  // namespace

namespace {

constexpr int kSplitBins = 16;

double Center(double low, double high) {
    return 0.5 * low + 0.5 * high;
}

// Grows a box held as its lows and its highs negated, as an Item holds its
// own, by another so held: minima only, two at a time. minpd(given, held)
// keeps the held value unless the given one is less, as std::min(held, given)
// and std::max on the highs do. The held pairs are 16-byte aligned.
void GrowPair(double* held, const double* given) {
    _mm_store_pd(held, _mm_min_pd(_mm_loadu_pd(given), _mm_load_pd(held)));
}

void GrowBound(double (&held)[6], const double (&given)[6]) {
    GrowPair(held, given);
    GrowPair(held + 2, given + 2);
    GrowPair(held + 4, given + 4);
}

double HalfAreaOf(const double (&bound)[6]) {
    const double x = -bound[3] - bound[0], y = -bound[4] - bound[1], z = -bound[5] - bound[2];
    return x * y + y * z + z * x;
}

// A box that grows to hold what it is given; empty at first.
struct GrowingBox {
    alignas(16) double Bound[6] = {
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

    double Low(int axis) const { return Bound[axis]; }
    double High(int axis) const { return -Bound[3 + axis]; }
    void Grow(const double (&bound)[6]) { GrowBound(Bound, bound); }
    void Include(const double (&point)[3]) {
        for (int axis = 0; axis < 3; ++axis) {
            Bound[axis] = std::min(Bound[axis], point[axis]);
            Bound[3 + axis] = std::min(Bound[3 + axis], -point[axis]);
        }
    }
    double HalfArea() const { return HalfAreaOf(Bound); }
};

}  // namespace

// The median of the box centres along axis: halving the count bounds the depth.
template <class Items>
static std::size_t MedianSplit(Items& items, std::size_t begin, std::size_t end, int axis) {
    const std::size_t middle = begin + (end - begin) / 2;
    std::nth_element(
        items.begin() + begin, items.begin() + middle, items.begin() + end,
        [axis](const auto& a, const auto& b) { return a.Center[axis] < b.Center[axis]; });
    return middle;
}

// The box around the centres of items[begin, end).
template <class Items>
static GrowingBox CenterBox(const Items& items, std::size_t begin, std::size_t end) {
    GrowingBox centers;
    for (std::size_t i = begin; i < end; ++i) centers.Include(items[i].Center);
    return centers;
}

static int WidestAxis(const GrowingBox& box) {
    int widest = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (box.High(axis) - box.Low(axis) > box.High(widest) - box.Low(widest)) widest = axis;
    }
    return widest;
}

namespace {

// The cheapest split plane seen so far.
struct SplitPlane {
    double Cost = std::numeric_limits<double>::infinity();
    int Axis = -1;
    double Plane = 0.0;
};

// A box set only once it is given its first part: most of a small node's
// bins stay empty, and are never read.
struct LazyBox {
    alignas(16) double Bound[6];
};

// Boxes and counts of items binned by centre along one axis; a bin's box is
// set where its count is not 0.
struct Bins {
    LazyBox Boxes[kSplitBins];
    std::size_t Counts[kSplitBins] = {};

    void Add(int bin, const double (&bound)[6]) {
        if (Counts[bin]++ == 0)
            std::fill_n(Boxes[bin].Bound, 6, std::numeric_limits<double>::max());  // empty
        GrowBound(Boxes[bin].Bound, bound);
    }
};

}  // namespace

// Takes into best every boundary between the bins along axis that is cheaper:
// the boxes and counts on either side of each, one sweep each way. The first
// of equal costs is kept.
static void CheaperBinSplits(const Bins& bins, const GrowingBox& centers, int axis,
                             SplitPlane& best) {
    const double extent = centers.High(axis) - centers.Low(axis);
    // What lies above each boundary, set only past an occupied bin, where it is read.
    LazyBox above[kSplitBins];
    std::size_t aboveCount[kSplitBins];
    GrowingBox running;
    std::size_t runningCount = 0;
    for (int split = kSplitBins - 1; split >= 1; --split) {
        if (bins.Counts[split] != 0) running.Grow(bins.Boxes[split].Bound);
        runningCount += bins.Counts[split];
        if (bins.Counts[split - 1] == 0) continue;
        std::copy_n(running.Bound, 6, above[split].Bound);
        aboveCount[split] = runningCount;
    }
    GrowingBox left;
    std::size_t leftCount = 0;
    for (int split = 1; split < kSplitBins; ++split) {
        const int below = split - 1;
        // Past an empty bin the sides, and so the cost, are those of the
        // boundary before, which was taken already if it was cheaper.
        if (bins.Counts[below] == 0) continue;
        left.Grow(bins.Boxes[below].Bound);
        leftCount += bins.Counts[below];
        const std::size_t rightCount = aboveCount[split];
        if (leftCount == 0 || rightCount == 0) continue;
        const double cost =
            leftCount * left.HalfArea() + rightCount * HalfAreaOf(above[split].Bound);
        if (cost < best.Cost) best = {cost, axis, centers.Low(axis) + extent * split / kSplitBins};
    }
}

// The split that the surface area heuristic prefers among a few bins along
// each axis of the box centres; the median when all centres coincide, and
// always below kMaxSurfaceAreaLevels.
template <class Items>
static std::size_t Split(Items& items, std::size_t begin, std::size_t end, int level) {
    const GrowingBox centers = CenterBox(items, begin, end);
    if (level >= kMaxSurfaceAreaLevels) return MedianSplit(items, begin, end, WidestAxis(centers));
    // The bins of every axis filled in one pass over the items.
    Bins bins[3];
    double binsPerUnit[3];
    int axes[3], axisCount = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double extent = centers.High(axis) - centers.Low(axis);
        if (!(extent > 0.0)) continue;
        binsPerUnit[axis] = kSplitBins / extent;
        axes[axisCount++] = axis;
    }
    for (std::size_t i = begin; i < end; ++i) {
        const auto& item = items[i];
        for (int k = 0; k < axisCount; ++k) {
            const int axis = axes[k];
            const double offset = item.Center[axis] - centers.Low(axis);
            const int bin = std::min(kSplitBins - 1, int(offset * binsPerUnit[axis]));
            bins[axis].Add(bin, item.Bound);
        }
    }
    SplitPlane best;
    for (int k = 0; k < axisCount; ++k) CheaperBinSplits(bins[axes[k]], centers, axes[k], best);
    const std::size_t middle = begin + (end - begin) / 2;
    if (best.Axis < 0) return middle;  // all centres coincide
    const auto first = items.begin() + begin;
    const auto split = std::partition(first, items.begin() + end, [&](const auto& item) {
        return item.Center[best.Axis] < best.Plane;
    });
    const std::size_t at = std::size_t(split - items.begin());
    return at == begin || at == end ? middle : at;
}

SphereBvh::SphereBvh(const std::vector<CulledSphere>& spheres, int32_t threads) {
    if (spheres.empty()) return;
    std::vector<Item> items;
    items.reserve(spheres.size());
    for (const CulledSphere& entry : spheres) {
        Item item{entry, {}, {}};
        const double halfExtent = SphereBoxHalfExtent(*entry.Sphere);
        for (int axis = 0; axis < 3; ++axis) {
            const double center = Component(entry.Sphere->GetCenter(), axis);
            const double low = center - halfExtent, high = center + halfExtent;
            item.Bound[axis] = low;
            item.Bound[3 + axis] = -high;
            item.Center[axis] = Center(low, high);
        }
        items.push_back(item);
    }
    std::vector<Node> nodes;  // the binary tree, while it is built
    nodes.reserve(items.size() - 1);
    std::vector<CulledSphere> leaves(items.size());
    GrowingBox bounds;
    for (const Item& item : items) bounds.Grow(item.Bound);
    for (int axis = 0; axis < 3; ++axis) {
        RootBox.Low[axis] = FloatAtOrBelow(bounds.Low(axis));
        RootBox.High[axis] = -FloatAtOrBelow(-bounds.High(axis));
    }
    const int32_t binaryRoot =
        BuildOnThreads(nodes, items, 0, items.size(), 0, threads, leaves.data());
    WideNodes.reserve(nodes.size() / 2 + 1);
    Leaves.reserve(nodes.size() + 1);  // a binary tree's leaves
    int32_t lastIndex = 0;
    for (const CulledSphere& entry : spheres) lastIndex = std::max(lastIndex, entry.Index);
    RecordByObject.assign(std::size_t(lastIndex) + 1, -1);
    std::vector<uint32_t> chain;
    Root = Widen(nodes, binaryRoot, leaves.data(), chain);
    WideNodes.shrink_to_fit();
    Chains.shrink_to_fit();
}

// The search's leaf for a built one, appended to Leaves in the order Widen meets
// them, with the ancestors that lead to it.
int32_t SphereBvh::AppendLeaf(int32_t reference, const CulledSphere* leaves,
                              const std::vector<uint32_t>& chain) {
    const uint32_t code = uint32_t(~reference);
    const std::size_t first = code / kMaxLeafSpheres, count = code % kMaxLeafSpheres + 1;
    const int32_t appended = LeafReference(Leaves.size(), count);
    LeafBlock block{};
    const int32_t record = int32_t(Chains.size());
    Chains.push_back(uint32_t(appended));
    Chains.push_back(uint32_t(chain.size()));
    Chains.insert(Chains.end(), chain.begin(), chain.end());
    for (std::size_t k = 0; k < count; ++k)
        RecordByObject[std::size_t(leaves[first + k].Index)] = record;
    for (std::size_t k = 0; k < kMaxLeafSpheres; ++k) {
        const CulledSphere& entry = leaves[first + (k < count ? k : 0)];
        const VECTOR_3D& center = entry.Sphere->GetCenter();
        for (int axis = 0; axis < 3; ++axis) block.Center[axis][k] = Component(center, axis);
        block.Reach[k] = SphereBoxHalfExtent(*entry.Sphere);
        block.Radius[k] = entry.Sphere->GetRadius();
        block.Index[k] = entry.Index;
        block.Sphere[k] = entry.Sphere;
    }
    Leaves.push_back(block);
    return appended;
}

// The wide node for a binary one: its two children, and while there are fewer
// than four, the inner one of the largest box replaced by its own two (a child
// that would take the rays of most directions); leaves stay leaves. Each entry
// keeps the binary node that holds its box. chain holds the wide ancestors
// above, as LeafBlock lists them.
int32_t SphereBvh::Widen(const std::vector<Node>& nodes, int32_t reference,
                         const CulledSphere* leaves, std::vector<uint32_t>& chain) {
    if (reference < 0) return AppendLeaf(reference, leaves, chain);
    struct Entry {
        int32_t Child;
        const Node* Holder;
        int Side;
    };
    const auto halfArea = [](const Entry& entry) {
        double extent[3];
        for (int axis = 0; axis < 3; ++axis)
            extent[axis] =
                entry.Holder->High[axis][entry.Side] - entry.Holder->Low[axis][entry.Side];
        return extent[0] * extent[1] + extent[1] * extent[2] + extent[2] * extent[0];
    };
    const Node& node = nodes[std::size_t(reference)];
    Entry entries[4] = {{node.Child[0], &node, 0}, {node.Child[1], &node, 1}};
    int count = 2;
    while (count < 4) {
        int widest = -1;
        for (int k = 0; k < count; ++k) {
            if (entries[k].Child >= 0 &&
                (widest < 0 || halfArea(entries[k]) > halfArea(entries[widest])))
                widest = k;
        }
        if (widest < 0) break;
        const Node& inner = nodes[std::size_t(entries[widest].Child)];
        for (int k = count; k > widest + 1; --k) entries[k] = entries[k - 1];
        entries[widest] = {inner.Child[0], &inner, 0};
        entries[widest + 1] = {inner.Child[1], &inner, 1};
        ++count;
    }
    const std::size_t index = WideNodes.size();
    WideNodes.push_back(WideNode{});
    for (int lane = 0; lane < 4; ++lane) {
        const Entry& entry = entries[lane < count ? lane : 0];
        WideNode& wide = WideNodes[index];
        for (int axis = 0; axis < 3; ++axis) {
            wide.Low[axis][lane] = FloatAtOrBelow(entry.Holder->Low[axis][entry.Side]);
            wide.High[axis][lane] = -FloatAtOrBelow(-entry.Holder->High[axis][entry.Side]);
        }
    }
    WideNodes[index].Children = (1 << count) - 1;
    for (int lane = 0; lane < count; ++lane) {
        chain.push_back(uint32_t(index) << 4 |
                        (uint32_t(WideNodes[index].Children) & ~(1u << lane)));
        const int32_t child = Widen(nodes, entries[lane].Child, leaves, chain);
        chain.pop_back();
        WideNodes[index].Child[lane] = child;
    }
    for (int lane = count; lane < 4; ++lane)
        WideNodes[index].Child[lane] = WideNodes[index].Child[0];
    return int32_t(index);
}

// The leaves come in the order of the items, so items[i] ends as leaves[i].
int32_t SphereBvh::Build(std::vector<Node>& nodes, std::vector<Item>& items, std::size_t begin,
                         std::size_t end, int level, CulledSphere* leaves) {
    if (end - begin <= kMaxLeafSpheres) {
        for (std::size_t i = begin; i < end; ++i) leaves[i] = items[i].Entry;
        return LeafReference(begin, end - begin);
    }
    const int32_t nodeIndex = int32_t(nodes.size());
    nodes.push_back(Node{});
    const std::size_t middle = Split(items, begin, end, level);
    const std::size_t ranges[2][2] = {{begin, middle}, {middle, end}};
    for (int side = 0; side < 2; ++side) {
        const int32_t child =
            Build(nodes, items, ranges[side][0], ranges[side][1], level + 1, leaves);
        SetChild(nodes[std::size_t(nodeIndex)], side, child, items, ranges[side][0],
                 ranges[side][1]);
    }
    return nodeIndex;
}

// A side builds only within its own items, so their box is the same before and after.
void SphereBvh::SetChild(Node& node, int side, int32_t child, const std::vector<Item>& items,
                         std::size_t begin, std::size_t end) {
    GrowingBox bounds;
    for (std::size_t i = begin; i < end; ++i) bounds.Grow(items[i].Bound);
    node.Child[side] = child;
    for (int axis = 0; axis < 3; ++axis) {
        node.Low[axis][side] = bounds.Low(axis);
        node.High[axis][side] = bounds.High(axis);
    }
}

// The nodes and leaves Build would lay out: the split's node, then all of the
// first side's subtree, then all of the second's. Each side is built into its
// own nodes, the two at once, and appended in that order, so the hierarchy is
// the same for any number of threads. The sides' items, and so their leaves,
// do not overlap.
int32_t SphereBvh::BuildOnThreads(std::vector<Node>& nodes, std::vector<Item>& items,
                                  std::size_t begin, std::size_t end, int level, int32_t threads,
                                  CulledSphere* leaves) {
    if (threads < 2 || end - begin < 2 * kMinItemsPerThread) {
        return Build(nodes, items, begin, end, level, leaves);
    }
    const int32_t nodeIndex = int32_t(nodes.size());
    nodes.push_back(Node{});
    const std::size_t middle = Split(items, begin, end, level);
    const std::size_t ranges[2][2] = {{begin, middle}, {middle, end}};
    // Room for the most nodes a side can have, taken here: the calling thread's
    // memory is used again once the sides are appended.
    std::vector<Node> sides[2];
    int32_t sideRoots[2] = {0, 0};
    for (int side = 0; side < 2; ++side) sides[side].reserve(ranges[side][1] - ranges[side][0]);
    const int32_t shares[2] = {threads - threads / 2, threads / 2};
    InParallel(2, 2, [&](std::size_t side) {
        sideRoots[side] = BuildOnThreads(sides[side], items, ranges[side][0], ranges[side][1],
                                         level + 1, shares[side], leaves);
    });
    for (int side = 0; side < 2; ++side) {
        const int32_t child = Append(nodes, sides[side], sideRoots[side]);
        SetChild(nodes[std::size_t(nodeIndex)], side, child, items, ranges[side][0],
                 ranges[side][1]);
    }
    return nodeIndex;
}

// Appends a part's nodes, its node references moved past those already there
// (its leaves are in place already); returns the part's root as a reference there.
int32_t SphereBvh::Append(std::vector<Node>& nodes, const std::vector<Node>& part,
                          int32_t partRoot) {
    const int32_t nodeBase = int32_t(nodes.size());
    const auto moved = [nodeBase](int32_t reference) {
        return reference >= 0 ? reference + nodeBase : reference;
    };
    for (Node node : part) {
        for (int32_t& child : node.Child) child = moved(child);
        nodes.push_back(node);
    }
    return moved(partRoot);
}
