#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/search/light_ray_map.h"
#include "tracer/search/sphere_bvh.h"

// A map of direction cells for the rays from every light, one per distinct
// position. A ray finds its light's slot through a small hash table on the
// position's bits, so many lights cost no scan per ray; the shadow judge keeps
// its occluder lists by the same slots.
class LightMaps {
  public:
    // No maps where there are too few spheres for them to pay. The maps are
    // built on up to threads threads, each on its own: the same for any number.
    LightMaps(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
              int32_t threads = 1);

    std::size_t Count() const { return Positions.size(); }
    const VECTOR_3D& Position(std::size_t slot) const { return Positions[slot]; }
    const LightRayMap& Map(std::size_t slot) const { return *Maps[slot]; }

    // The slot of the light at origin, or -1; quiet for NaN.
    int32_t Slot(const VECTOR_3D& origin) const;

    // The map of the light the ray starts at, where it serves the ray; else null.
    const LightRayMap* MapServing(const RAY& ray) const {
        const int32_t slot = Slot(ray.Origin);
        if (slot < 0 || !Maps[std::size_t(slot)]->Serves(ray)) return nullptr;
        return &*Maps[std::size_t(slot)];
    }

    std::size_t MemoryBytes() const;

  private:
    std::vector<VECTOR_3D> Positions;              // distinct and finite, in table order
    std::vector<std::optional<LightRayMap>> Maps;  // for Positions, in the same order
    std::vector<int32_t> SlotOfHash;               // open addressing: a slot, or -1 where free
    uint32_t HashShift = 64;
};
