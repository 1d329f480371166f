#pragma once

#include <emmintrin.h>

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

// A culling ray as the packed tests of two boxes or spheres at once read it.
struct PackedCullingRay;
// And as the tests of four at once read it.
struct QuadCullingRay;
struct QuadStack;

// A bounding volume hierarchy over sphere boxes, a few spheres per leaf. It only
// ever skips a sphere whose test cannot report a hit that the search would take.
// It is built as a binary tree and searched as a tree of four children to the
// node, each node the grandchildren of a binary one: the same boxes and leaves
// in half as many steps. Where the processor has AVX2 a node's four boxes and a
// leaf's four spheres are tested in one step, else two at a time with SSE2:
// the same operations lane by lane, so the same decisions and the same hits.
class SphereBvh {
  public:
    // Built on up to threads threads: the same hierarchy, node for node, for any number.
    explicit SphereBvh(const std::vector<CulledSphere>& spheres, int32_t threads = 1);

    // Tests every sphere whose box the ray meets and that could still beat the
    // best hit so far, nearest boxes first, and offers each hit. A ray that
    // leaves the culled sphere of object index leaving (as a reflected ray
    // does) starts at that sphere's leaf; any index, or -1, finds the same hits.
    void Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                int32_t leaving = -1) const;

    // Whether this processor runs the four-at-a-time tests.
    static bool FourLanesSupported();
    // Four at a time where supported (the default), or two at a time; the
    // tests compare the two.
    void UseFourLanes(bool fourLanes) { FourLanes = fourLanes && FourLanesSupported(); }
    bool UsesFourLanes() const { return FourLanes; }

    std::size_t MemoryBytes() const;

    // A box with its static margins, Low then High on each axis, in floats
    // rounded outwards as a search node's.
    struct Box {
        float Low[3];
        float High[3];
    };

  private:
    // Small leaves: the line test of each sphere is cheaper than the last
    // levels of boxes. Four, as a leaf's line tests run two pairs at once.
    static constexpr std::size_t kMaxLeafSpheres = 4;

    // An inner node holds the boxes of its two children, so one visit reads
    // one place and tests both boxes at once: Low[axis][child], High[axis][child].
    // A child reference >= 0 is an inner node; a leaf is
    // ~(leaf * kMaxLeafSpheres + count - 1), while built leaf the first of its
    // count consecutive spheres in leaf order, once searched its LeafBlock.
    struct alignas(16) Node {
        double Low[3][2];
        double High[3][2];
        int32_t Child[2];
    };
    // A searched node: up to four children, Low[axis][child], so that one load
    // takes an axis of all four boxes, or of a pair; children beyond the count
    // repeat the first. The bounds are floats rounded outwards, so a node fills
    // two cache lines: a box only grows, and the box tests, which never
    // lose a hit to a larger box, read them widened to double without rounding.
    struct alignas(64) WideNode {
        float Low[3][4];
        float High[3][4];
        int32_t Child[4];
        int32_t Children;  // bit c for each child c
    };
    // A leaf's spheres with what their quick tests need: the centre, the radius
    // grown by the static margin (the half extent of its box), the radius.
    // Sphere k is lane k; lanes past the count repeat the first. Centres come
    // as Center[axis][sphere], so the line tests load an axis of all four, and
    // with the reaches fill the first two cache lines, all that the tests of
    // most leaves read.
    struct alignas(64) LeafBlock {
        double Center[3][kMaxLeafSpheres];
        double Reach[kMaxLeafSpheres];
        int32_t Index[kMaxLeafSpheres];
        double Radius[kMaxLeafSpheres];
        SPHERE* Sphere[kMaxLeafSpheres];
    };
    // A sphere as the build sorts it: its box as the three lows and the three
    // highs negated, so that growing a box by it takes minima only, and the
    // box's centre, which the splits compare.
    struct Item {
        CulledSphere Entry;
        double Bound[6];
        double Center[3];
    };

    static int32_t LeafReference(std::size_t first, std::size_t count) {
        return ~int32_t(first * kMaxLeafSpheres + count - 1);
    }

    // A subtree still to search, and LeastTruncatedDistances where the ray enters its box.
    struct Pending {
        int32_t Reference;
        double Least;
    };

    template <unsigned ParallelAxes>
    void SearchFrom(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                    int32_t record) const;
    template <unsigned ParallelAxes>
    void SearchInFours(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                       int32_t record) const;
    // Where Chains holds the record of the leaf of object index's culled
    // sphere; -1 for any other object.
    int32_t RecordOf(int32_t index) const {
        return index >= 0 && std::size_t(index) < RecordByObject.size()
                   ? RecordByObject[std::size_t(index)]
                   : -1;
    }
    static bool PopPending(const NearestHit& hit, const Pending* stack, int& depth,
                           int32_t& current);
    template <unsigned ParallelAxes>
    static void PushSiblings(const WideNode& node, int others, const PackedCullingRay& ray,
                             double limit, Pending* stack, int& depth);
    static void PushInOrder(const WideNode& node, const __m128d (&least)[2], int enters,
                            Pending* stack, int& depth);
    template <unsigned ParallelAxes>
    static bool Descend(const WideNode& node, const PackedCullingRay& ray, double limit,
                        Pending* stack, int& depth, int32_t& current);
    void TestLeaf(int32_t reference, const RAY& ray, const CullingRay& cullingRay,
                  const PackedCullingRay& packedRay, NearestHit& hit) const;
    template <unsigned ParallelAxes>
    static bool DescendInFours(const WideNode& node, const QuadCullingRay& ray, double limit,
                               QuadStack& stack, int32_t& current);
    template <unsigned ParallelAxes>
    void PushChainSiblings(const uint32_t* chain, const QuadCullingRay& ray, double limit,
                           QuadStack& stack) const;
    static void TestPassing(const LeafBlock& leaf, int passes, const RAY& ray,
                            const CullingRay& cullingRay, NearestHit& hit);
    static int32_t Build(std::vector<Node>& nodes, std::vector<Item>& items, std::size_t begin,
                         std::size_t end, int level, CulledSphere* leaves);
    static int32_t BuildOnThreads(std::vector<Node>& nodes, std::vector<Item>& items,
                                  std::size_t begin, std::size_t end, int level, int32_t threads,
                                  CulledSphere* leaves);
    static int32_t Append(std::vector<Node>& nodes, const std::vector<Node>& part,
                          int32_t partRoot);
    int32_t Widen(const std::vector<Node>& nodes, int32_t reference, const CulledSphere* leaves,
                  std::vector<uint32_t>& chain);
    int32_t AppendLeaf(int32_t reference, const CulledSphere* leaves,
                       const std::vector<uint32_t>& chain);
    static void SetChild(Node& node, int side, int32_t child, const std::vector<Item>& items,
                         std::size_t begin, std::size_t end);

    std::vector<WideNode> WideNodes;
    std::vector<LeafBlock> Leaves;
    // For each leaf its reference, the number of its ancestors, and each of
    // those, root first: node * 16 + a bit for each of its children but the
    // one towards the leaf. All that a search from the leaf reads first, in
    // one place, from the one RecordByObject entry.
    std::vector<uint32_t> Chains;
    std::vector<int32_t> RecordByObject;  // -1 where no leaf holds the object
    Box RootBox{};
    int32_t Root = 0;
    bool FourLanes = FourLanesSupported();
};
