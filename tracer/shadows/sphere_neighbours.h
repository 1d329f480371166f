#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/vector_3d.h"
#include "tracer/search/sphere_bvh.h"

// For each culled sphere, the other culled spheres whose boxes come within
// kNeighbourGap of its box on every axis: the only ones that could report a
// hit within 0 (less than a unit on every axis) of a point in or just off its
// box, for a ray whose margin stays below 0.2 (an origin within 2^16).
constexpr double kNeighbourGap = 1.5;
// Spheres with more neighbours than this keep no list.
constexpr std::size_t kMaxNeighbours = 16;

class SphereNeighbours {
  public:
    SphereNeighbours(const std::vector<CulledSphere>& spheres, std::size_t objectCount);

    // Whether no culled sphere but object index, a culled sphere with a list,
    // could report a hit within 0 of P, a point within 0.01 of its box, to a
    // ray of margin below 0.2. Quiet for NaN.
    bool NoOtherHitNear(int32_t index, const VECTOR_3D& P) const;

    // A culled sphere's box, by object index: its centre and culling half extent.
    struct Box {
        double Center[3];
        double Half;
    };
    const Box& BoxOf(uint32_t index) const { return Boxes[index]; }

    std::size_t MemoryBytes() const;

  private:
    std::vector<Box> Boxes;       // by object index
    std::vector<uint32_t> Start;  // object index i lists Listed[Start[i], Start[i + 1])
    std::vector<uint32_t> Listed;
    std::vector<bool> HasList;  // by object index
};
