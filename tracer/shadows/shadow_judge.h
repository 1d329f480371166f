#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/ray.h"
#include "scene/scene_tables.h"
#include "tracer/hit_search.h"
#include "tracer/rounding.h"
#include "tracer/search/sphere_search.h"
#include "tracer/shadows/occluder_lists.h"
#include "tracer/shadows/sphere_entry.h"
#include "tracer/shadows/sphere_neighbours.h"

// A hit as the shadow judgements of every light see it, worked out once.
struct LitPoint {
    int32_t Index = -1;  // the object hit
    EntryPoint Entry;    // the point hit
    // Where the object is a culled sphere: its bounds and the squared distance
    // of the point from its centre (infinite beyond the bounds).
    bool OwnCulled = false;
    EntrySphere Own;
    double OwnHalf = 0.0;  // its culling box's half extent
    double ToOwnCenterSquared = HUGE_VAL;
};

// What the bounds from a light left for the exact shadow ray to settle: where
// P's own sphere is entered at P, the listed occluders still to test, or,
// where no list serves the ray, what the search meets near P.
struct OpenShadow {
    bool OwnAtP = false;
    bool Listed = false;
    std::size_t UncertainCount = 0;
    uint32_t Uncertain[kMaxListedOccluders];
};

// Shadow rays towards a hit on a culled sphere, judged from bounds on where
// they enter spheres, from the occluders listed around every light and
// from each sphere's neighbours: where the light certainly reaches the point,
// or certainly does not, with fewer hit tests than the search or none.
class ShadowJudge {
  public:
    // search and neighbours: over the same spheres; search must outlive the judge.
    // buildThreads: the threads the build may use, which tells whether the
    // occluder lists are made in it.
    ShadowJudge(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                const SphereSearch& search, SphereNeighbours&& neighbours,
                int32_t buildThreads = 1);

    // Whether the shadow ray the bounds judge, towards P, a hit on object
    // index, reaches P where that is certain without testing P's own sphere:
    // the ray enters it well before P, or enters it at P and nothing else is
    // hit before that. Without the exact direction only the bounds decide.
    Certain<LightReach> Decide(const ShadowRayBounds& bounds, const VECTOR_3D& P, int32_t index,
                               bool exactDirection) const;

    // The same for the shadow ray from light number light of the scene's
    // table towards the point, judged by its bounds alone.
    // Where that is not certain, open says what is left for the exact shadow
    // ray from the light towards P, which SettleOnExactRay then settles where
    // it can: every judgement of the bounds from the light holds for it.
    LitPoint See(const VECTOR_3D& P, int32_t index) const;
    Certain<LightReach> DecideFromLight(const ShadowRayBounds& bounds, const LitPoint& point,
                                        int32_t light, OpenShadow& open) const;
    // Starts reading what DecideFromLight will read for the point and light.
    void Prefetch(const LitPoint& point, int32_t light) const;
    // Whether starting those reads pays: not where the states of every
    // light's lists together fit half the first-level cache, as a small scene's do.
    bool PrefetchPays() const { return PrefetchWorthIt; }
    Certain<LightReach> SettleOnExactRay(const OpenShadow& open, const LitPoint& point,
                                         const RAY& shadowRay) const;

    // Whether no search along the shadow ray the bounds judge can fault: every
    // object is a culled sphere and the bounds were worked out (a unit
    // direction, coordinates within 2^16).
    bool SearchesCannotFault(const ShadowRayBounds& bounds) const;

    std::size_t MemoryBytes() const;

  private:
    // The slot of the search's light maps the shadow ray's origin has, known
    // to serve it, or kSlotOfOrigin where it is still to be looked up.
    static constexpr int32_t kSlotOfOrigin = -2;
    Certain<LightReach> Judge(const ShadowRayBounds& bounds, const LitPoint& point, int32_t slot,
                              bool exactDirection, OpenShadow& open) const;
    [[gnu::always_inline]] inline Certain<LightReach> DecideAtOwnEntry(
        const ShadowRayBounds& bounds, const LitPoint& point, int32_t slot, bool exactDirection,
        OpenShadow& open) const;
    // Not certain where no list serves the shadow ray. Inline: nearly every
    // shadow ray the bounds judge comes here.
    enum class OccluderSearch { Searched, Shadowed };
    [[gnu::always_inline]] inline Certain<OccluderSearch> JudgeOccluders(
        const RAY& shadowRay, const ShadowRayBounds& bounds, const LitPoint& point, int32_t slot,
        uint32_t (&uncertain)[kMaxListedOccluders], std::size_t& uncertainCount) const;

    const SphereSearch& Search;
    // By light index: the slot of its position where its lists serve its
    // shadow rays, else -1.
    std::vector<int32_t> LightSlots;
    SphereNeighbours
        Neighbours;  // each sphere's box and entry form, and which could have hits near a point
    std::unique_ptr<ListRoom> Room;        // every slot's lists' states and entries
    std::vector<OccluderLists> Occluders;  // by the slots of the search's light maps
    bool PrefetchWorthIt = false;
};
