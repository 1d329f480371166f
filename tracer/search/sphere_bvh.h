#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "objects/sphere.h"
#include "tracer/nearest_hit.h"
#include "tracer/search/culling_bounds.h"

// A sphere that the hierarchy may cull, with its place in the object table.
struct CulledSphere {
    int32_t Index;
    SPHERE* Sphere;
};

// A bounding volume hierarchy over sphere boxes, a few spheres per leaf. It only
// ever skips a sphere whose test cannot report a hit that the search would take.
// It is built as a binary tree and searched as a tree of four children to the
// node, each node the grandchildren of a binary one: the same boxes and leaves
// in half as many steps.
class SphereBvh {
  public:
    // Built on up to threads threads: the same hierarchy, node for node, for any number.
    explicit SphereBvh(const std::vector<CulledSphere>& spheres, int32_t threads = 1);

    // Tests every sphere whose box the ray meets and that could still beat the
    // best hit so far, nearest boxes first, and offers each hit.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;

    std::size_t MemoryBytes() const;

    // A box with its static margins; Low then High on each axis.
    struct Box {
        double Low[3];
        double High[3];
    };

  private:
    // An inner node holds the boxes of its two children, so one visit reads
    // one place and tests both boxes at once: Low[axis][child], High[axis][child].
    // A child reference >= 0 is an inner node; a leaf,
    // up to kMaxLeafSpheres consecutive spheres of Leaves, is
    // ~(first * kMaxLeafSpheres + count - 1).
    struct alignas(16) Node {
        double Low[3][2];
        double High[3][2];
        int32_t Child[2];
    };
    // A searched node: up to four children, as two pairs laid out as a Node's,
    // Low[pair][axis][child of the pair]; children beyond Count repeat the first.
    struct alignas(16) WideNode {
        double Low[2][3][2];
        double High[2][3][2];
        int32_t Child[4];
        int32_t Count;
    };
    // A sphere as the build sorts it: its box as the three lows and the three
    // highs negated, so that growing a box by it takes minima only, and the
    // box's centre, which the splits compare.
    struct Item {
        CulledSphere Entry;
        double Bound[6];
        double Center[3];
    };
    // A leaf's sphere with what its quick tests need: the centre, the radius
    // grown by the static margin (the half extent of its box), the radius.
    struct Leaf {
        CulledSphere Entry;
        double Center[3];
        double Reach;
        double Radius;
    };

    // Small leaves: the line test of each sphere is cheaper than the last
    // levels of boxes.
    static constexpr std::size_t kMaxLeafSpheres = 4;
    static int32_t LeafReference(std::size_t first, std::size_t count) {
        return ~int32_t(first * kMaxLeafSpheres + count - 1);
    }

    // A subtree still to search, and where the ray enters its box.
    struct Pending {
        int32_t Reference;
        double Enter;
    };

    template <unsigned ParallelAxes>
    void SearchFrom(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const;
    static bool PopPending(const CullingRay& ray, const NearestHit& hit, const Pending* stack,
                           int& depth, Pending& current);
    bool Descend(const WideNode& node, int enters, const double (&childEnter)[4],
                 const CullingRay& ray, Pending* stack, int& depth, Pending& current) const;
    bool MayHit(int32_t reference, const CullingRay& ray) const;
    void TestLeaf(int32_t reference, const RAY& ray, const CullingRay& cullingRay,
                  NearestHit& hit) const;
    SphereBvh() = default;  // a part built on a thread of its own
    int32_t Build(std::vector<Item>& items, std::size_t begin, std::size_t end, int level,
                  Leaf* leaves);
    int32_t BuildOnThreads(std::vector<Item>& items, std::size_t begin, std::size_t end, int level,
                           int32_t threads, Leaf* leaves);
    int32_t Append(const SphereBvh& part);
    int32_t Widen(int32_t reference);
    void SetChild(int32_t nodeIndex, int side, int32_t child, const std::vector<Item>& items,
                  std::size_t begin, std::size_t end);

    std::vector<Node> Nodes;  // the binary tree, while it is built
    std::vector<WideNode> WideNodes;
    std::vector<Leaf> Leaves;
    Box RootBox{};
    int32_t Root = 0;
};
