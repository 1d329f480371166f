#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/ray.h"
#include "tracer/search/light_ray_map.h"
#include "tracer/search/sphere_bvh.h"

// For the shadow rays from one point, a light, towards points on one culled
// sphere: the other culled spheres that could report a hit before such a
// point or up to 13 units beyond it, farther than a hit can lie and still be
// as near as the point plus kWithinZeroReach. A ray from the point
// towards any direction within the cone around the sphere meets no sphere
// that is not listed there.
// Lists longer than this are not kept: the search serves those rays.
constexpr std::size_t kMaxListedOccluders = 12;

class OccluderLists {
  public:
    // The map for the same point, where there is one, finds the spheres worth
    // a look; else each sphere looks at all, in scenes small enough for that.
    // Built on up to threads threads, the same lists for any number.
    OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                  std::size_t objectCount, const LightRayMap* map, int32_t threads = 1);

    bool Serves(const RAY& ray) const;

    // The object indices listed for shadow rays towards P on sphere, object
    // index; false when there is no list for it or P lies off the sphere by
    // more than the cone allows.
    bool ListFor(int32_t index, const SPHERE& sphere, const VECTOR_3D& P, const uint32_t*& begin,
                 const uint32_t*& end) const;
    // The same where P lies at toCenterSquared, the square of its distance
    // from the sphere's centre worked out in double, x, y and z in turn.
    bool ListFor(int32_t index, double toCenterSquared, const uint32_t*& begin,
                 const uint32_t*& end) const;

    std::size_t MemoryBytes() const;

  private:
    VECTOR_3D Origin;
    std::vector<double> ConeRadius;  // by object index; 0 where there is no list
    std::vector<uint32_t> Start;     // object index i lists Listed[Start[i], Start[i + 1])
    std::vector<uint32_t> Listed;
};
