#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "geometry/ray.h"
#include "tracer/search/light_ray_map.h"
#include "tracer/search/sphere_bvh.h"

// For the shadow rays from one point, a light, towards points on the lit side
// of one culled sphere (where the ray enters the sphere at the point, so no
// farther from the light than the sphere's centre): the other culled spheres
// that could report a hit before such a point or up to 13 units beyond it,
// farther than a hit can lie and still be as near as the point plus
// kWithinZeroReach. A ray from the point towards any direction within the
// cone around the sphere meets no sphere that is not listed there before
// the sphere's centre plus that reach.
// Lists longer than this are not kept: the search serves those rays.
constexpr std::size_t kMaxListedOccluders = 12;

// Where the lists of several lights keep their states and entries: every
// light's state of one sphere side by side, and one room of entries, handed
// out as lists are made, so that a sphere's lists for every light, made one
// after another as its first lit point asks for them, mostly lie side by
// side too. A lit point then reads them from a few cache lines in sequence
// instead of one in each light's arrays, where many lights could share a
// few sets of the first-level cache and push each other out.
struct ListRoom {
    ListRoom(std::size_t objectCount, std::size_t lights);

    std::size_t Lights;
    // By object index, then light: 0 where not made yet.
    std::unique_ptr<std::atomic<uint64_t>[]> States;
    // kMaxListedOccluders per object and light, touched only as lists are made.
    std::unique_ptr<uint32_t[]> Entries;
    std::atomic<std::size_t> Used{0};  // entries handed out

    std::size_t MemoryBytes(std::size_t objectCount) const;
};

// Each sphere's list is made the first time a shadow ray asks for it: in a
// crowded scene most spheres lie hidden and are never asked about. A list
// depends on nothing but the scene, so whichever thread makes it, and in
// whatever order, every sphere gets the same list.
class OccluderLists {
  public:
    // culledByIndex: the culled sphere at every object index, null for the
    // other objects. The map for the same point, where there is one, finds
    // the spheres worth a look; else each sphere looks at all, in scenes small
    // enough for that. Both, and the room, must outlive the lists.
    // The lists keep their states and entries in room, as its light number
    // light; where room is null, in a room of their own.
    OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                  std::span<const SPHERE* const> culledByIndex, const LightRayMap* map,
                  ListRoom* room, std::size_t light);
    OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                  std::span<const SPHERE* const> culledByIndex, const LightRayMap* map);
    OccluderLists(OccluderLists&&) noexcept;
    ~OccluderLists();

    bool Serves(const RAY& ray) const;

    // The object indices listed for shadow rays towards P on sphere, the culled
    // sphere at object index; false when there is no list for it or P lies off
    // the sphere by more than the cone allows. Safe on any number of threads
    // at once; allocates nothing.
    bool ListFor(int32_t index, const SPHERE& sphere, const VECTOR_3D& P, const uint32_t*& begin,
                 const uint32_t*& end) const;
    // The same where P lies at toCenterSquared, the square of its distance
    // from the sphere's centre worked out in double, x, y and z in turn, and
    // half is the sphere's SphereBoxHalfExtent.
    bool ListFor(int32_t index, double half, double toCenterSquared, const uint32_t*& begin,
                 const uint32_t*& end) const;

    // Starts reading the state of object index's list, a culled sphere's, ahead of ListFor.
    void Prefetch(int32_t index) const;

    // Makes every list of every light now, before any is asked for: lights[l]
    // keeps its lists in one room with the others, as its light number l (or
    // has none); else nothing is made. One thread, and no ListFor meanwhile.
    static void MakeEveryList(std::span<OccluderLists> lights);

    // Beside the room where it is the judge's.
    std::size_t MemoryBytes() const;

  private:
    struct Store;  // the lists made so far, and what making them needs
    void WorkOutEvery(std::size_t light, std::size_t count, std::vector<uint64_t>& made,
                      std::vector<uint32_t>& pool) const;

    VECTOR_3D Origin;
    std::unique_ptr<Store> Lists;  // null where there are none
    // What every ask reads, beside the other lights' lists in the judge's
    // table rather than in each light's store: the stores of many lights can
    // share a few sets of the first-level cache and push each other out.
    double Margin = 0.0;  // the rays' share of every box's margin
    std::size_t ObjectCount = 0;
    std::atomic<uint64_t>* States = nullptr;  // this light's first; null where there are no lists
    std::size_t Stride = 1;                   // between one object's state and the next's
    const uint32_t* Entries = nullptr;
};
