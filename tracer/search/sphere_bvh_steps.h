#pragma once

// The steps of the hierarchy's search that do not depend on how many lanes
// its box and line tests run in: the stack, the order children are pushed in,
// and the exact tests of a leaf's spheres whose line tests passed.

#include <array>
#include <cstdint>

#include "tracer/search/ball_reach.h"
#include "tracer/search/sphere_bvh.h"

namespace sphere_bvh_steps {

// The binary tree's depth stays below 72, and a wide node lies at least one
// binary level below its parent, so the wide tree's depth does too; each step
// down writes four entries above the top and keeps at most three once the next
// is taken off.
constexpr int kMaxStackDepth = 3 * 72 + 4;

// The pairs of children whose distances a key compares, bit k of the key for
// pair k: set where the first lies at or beyond the second.
constexpr int kComparedPairs[6][2] = {{0, 2}, {1, 3}, {0, 3}, {1, 2}, {0, 1}, {2, 3}};

// For each key, the four children farthest first: a child comes after every
// child farther than it, and after the lower of two equal ones. (Keys that no
// distances give list the children in turn.)
constexpr std::array<std::array<uint8_t, 4>, 64> kFarthestFirst = [] {
    std::array<std::array<uint8_t, 4>, 64> orders{};
    for (int key = 0; key < 64; ++key) {
        int rank[4] = {0, 0, 0, 0};
        for (int k = 0; k < 6; ++k) ++rank[kComparedPairs[k][(key >> k) & 1 ? 1 : 0]];
        std::array<uint8_t, 4> order = {0, 1, 2, 3};
        int ranked = 0;
        for (int child = 0; child < 4; ++child) ranked |= 1 << rank[child];
        if (ranked == 15) {
            for (int child = 0; child < 4; ++child)
                order[std::size_t(rank[child])] = uint8_t(child);
        }
        orders[std::size_t(key)] = order;
    }
    return orders;
}();

// The number of bits set in a four-bit mask, from a table of nibbles.
inline int BitCount(int mask) {
    return int((0x4332322132212110ull >> (4 * mask)) & 15);
}

}  // namespace sphere_bvh_steps

// Takes the next pending entry into current, passing over those every hit of
// which lies farther than the best: they cannot win even a tie. False when
// none is left.
[[gnu::always_inline]] inline bool SphereBvh::PopPending(const NearestHit& hit,
                                                         const Pending* stack, int& depth,
                                                         int32_t& current) {
    const double best = double(hit.BestDistance());
    while (depth > 0) {
        const Pending& next = stack[--depth];
        if (!(next.Least > best)) {
            current = next.Reference;
            return true;
        }
    }
    return false;
}

// Each sphere of the leaf whose bit of passes is set (its line test passed)
// and that may still beat the best.
[[gnu::always_inline]] inline void SphereBvh::TestPassing(const LeafBlock& leaf, int passes,
                                                          const RAY& ray,
                                                          const CullingRay& cullingRay,
                                                          NearestHit& hit) {
    for (; passes != 0; passes &= passes - 1) {
        const int k = __builtin_ctz(unsigned(passes));
        if (hit.Skips(leaf.Index[k])) continue;
        // Its exact test reads the sphere's centre and radius: fetched while
        // the quick tests run.
        const VECTOR_3D* held = &leaf.Sphere[k]->GetCenter();
        __builtin_prefetch(held);
        __builtin_prefetch(held + 1);
        const double center[3] = {leaf.Center[0][k], leaf.Center[1][k], leaf.Center[2][k]};
        if (!MayBeatBest(center, leaf.Reach[k], cullingRay, hit.BestDistance())) continue;
        if (LeavesSphere(center, leaf.Radius[k], cullingRay)) continue;
        hit.TestSphere(leaf.Index[k], *leaf.Sphere[k], ray);
    }
}
