#include "tracer/search/light_maps.h"

#include <bit>
#include <cmath>

#include "tracer/parallel_build.h"

namespace {

bool Same(const VECTOR_3D& a, const VECTOR_3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The bits of a component, with -0 as +0 so that equal positions hash alike;
// integer work only, so an origin of NaN raises no flag.
uint64_t Bits(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return bits == uint64_t(1) << 63 ? 0 : bits;
}

uint64_t Hash(const VECTOR_3D& v, uint32_t shift) {
    const uint64_t mixed = Bits(v.x) ^ std::rotl(Bits(v.y), 21) ^ std::rotl(Bits(v.z), 42);
    return (mixed * 0x9E3779B97F4A7C15u) >> shift;
}

bool Finite(const VECTOR_3D& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// With fewer spheres the search of all of them is as quick as a map.
LightMaps::LightMaps(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                     int32_t threads) {
    constexpr std::size_t kMinMappedSpheres = 16;
    if (spheres.size() < kMinMappedSpheres) return;
    std::size_t tableSize = 4;  // more than twice the lights: probes stay short
    HashShift = 62;
    while (tableSize < 2 * std::size_t(scene.LightCount())) tableSize *= 2, --HashShift;
    SlotOfHash.assign(tableSize, -1);
    for (const LIGHT& light : scene.Lights) {
        if (!Finite(light.Position) || Slot(light.Position) >= 0) continue;
        std::size_t at = Hash(light.Position, HashShift);
        while (SlotOfHash[at] >= 0) at = (at + 1) & (tableSize - 1);
        SlotOfHash[at] = int32_t(Positions.size());
        Positions.push_back(light.Position);
    }
    Maps.resize(Positions.size());
    InParallel(Maps.size(), threads,
               [&](std::size_t slot) { Maps[slot].emplace(Positions[slot], spheres); });
}

int32_t LightMaps::Slot(const VECTOR_3D& origin) const {
    if (SlotOfHash.empty()) return -1;
    const std::size_t mask = SlotOfHash.size() - 1;  // the size is a power of 2
    for (std::size_t at = Hash(origin, HashShift);; at = (at + 1) & mask) {
        const int32_t slot = SlotOfHash[at];
        if (slot < 0 || Same(Positions[std::size_t(slot)], origin)) return slot;
    }
}

std::size_t LightMaps::MemoryBytes() const {
    std::size_t bytes =
        Positions.capacity() * sizeof(VECTOR_3D) + SlotOfHash.capacity() * sizeof(int32_t);
    for (const std::optional<LightRayMap>& map : Maps) bytes += sizeof(map) + map->MemoryBytes();
    return bytes;
}
