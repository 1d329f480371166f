#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/vector_3d.h"
#include "tracer/search/sphere_bvh.h"
#include "tracer/shadows/sphere_entry.h"

// A culled sphere as the shadow judge's tests read it, all in one table by
// object index: the list walks and the lit points read it instead of the
// spheres wherever they lie. Each takes one cache line of its own: 48 bytes
// to the record, half of them would span two, which the line test, the
// entry bounds and the lit point would each read. The rest of the line
// says where its neighbours are listed, which the neighbour test reads
// beside its box.
struct alignas(64) JudgedSphere {
    double Half = 0.0;  // the culling box's half extent; 0 for every other object
    EntrySphere Entry;  // as ShadowRayBounds::Classify takes it
    uint32_t FirstNeighbour = 0;
    int32_t NeighbourCount = -1;  // -1 where it keeps no list

    static JudgedSphere Of(const SPHERE& sphere);
};
static_assert(sizeof(JudgedSphere) == 64);

// For each culled sphere, its box and the other culled spheres whose boxes come within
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

    // Every object's, by index; the default for every object not a culled sphere.
    const std::vector<JudgedSphere>& Spheres() const { return Judged; }

    std::size_t MemoryBytes() const;

  private:
    std::vector<JudgedSphere> Judged;  // by object index: its box, entry form and neighbours
    std::vector<uint32_t> Listed;      // each sphere's neighbours, from its FirstNeighbour on
};
