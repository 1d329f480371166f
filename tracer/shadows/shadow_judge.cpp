#include "tracer/shadows/shadow_judge.h"

#include "tracer/fast_truncated_distance.h"
#include "tracer/light_loop.h"
#include "tracer/search/culling_bounds.h"

namespace {

// Up to this many lists in all (spheres times lights) are made in a build on
// one thread, where a scene's lit points ask for nearly every one: made one
// after another they read the maps while those are still cached, where made
// amid the trace each list reads them anew. Beyond it a crowded scene keeps
// most spheres hidden, and lists are made as asked for; so they are on many
// threads, where the trace's threads share the making, which the build would
// do on a thread per light at most. The work stays bounded: each list looks
// at a bounded number of cells and spheres.
constexpr std::size_t kListsMadeAhead = 4096;

// For the lights of the search's maps, by the same slots, all in one room.
std::vector<OccluderLists> AllOccluderLists(const std::vector<CulledSphere>& spheres,
                                            const SphereSearch& search, ListRoom& room,
                                            int32_t buildThreads) {
    const LightMaps& maps = search.Lights();
    std::vector<OccluderLists> lists;
    lists.reserve(maps.Count());
    for (std::size_t slot = 0; slot < maps.Count(); ++slot) {
        lists.emplace_back(maps.Position(slot), spheres, search.CulledByObject(), &maps.Map(slot),
                           &room, slot);
    }
    if (buildThreads <= 1 && lists.size() * spheres.size() <= kListsMadeAhead) {
        OccluderLists::MakeEveryList(lists);
    }
    return lists;
}

}  // namespace

ShadowJudge::ShadowJudge(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                         const SphereSearch& search, SphereNeighbours&& neighbours,
                         int32_t buildThreads)
    : Search(search),
      Neighbours(std::move(neighbours)),
      Room(std::make_unique<ListRoom>(search.CulledByObject().size(), search.Lights().Count())),
      Occluders(AllOccluderLists(spheres, search, *Room, buildThreads)) {
    // The bounds from a light start at its position: whether its lists serve
    // them is known once.
    LightSlots.reserve(scene.Lights.size());
    for (const LIGHT& light : scene.Lights) {
        const int32_t slot = search.Lights().Slot(light.Position);
        const bool served = slot >= 0 && Occluders[std::size_t(slot)].Serves({light.Position, {}});
        LightSlots.push_back(served ? slot : -1);
    }
    // Half the first-level cache: the rest holds what else the judge reads.
    constexpr std::size_t kListStateBytes = sizeof(uint64_t);
    constexpr std::size_t kCachedBytes = 16 * 1024;
    PrefetchWorthIt =
        Occluders.size() * search.CulledByObject().size() * kListStateBytes > kCachedBytes;
}

// The distance from the own sphere's centre only where P lies within the
// bounds: beyond them its square could overflow, and no list is read there.
LitPoint ShadowJudge::See(const VECTOR_3D& P, int32_t index) const {
    LitPoint point;
    point.Index = index;
    point.Entry = EntryPoint::Of(P);
    const std::vector<JudgedSphere>& spheres = Neighbours.Spheres();
    if (index < 0 || std::size_t(index) >= spheres.size()) return point;
    const JudgedSphere& own = spheres[std::size_t(index)];
    if (own.Half == 0.0) return point;
    point.OwnCulled = true;
    point.Own = own.Entry;
    point.OwnHalf = own.Half;
    if (point.Entry.Within) {
        const VECTOR_3D& c = point.Own.Center;
        const double dx = P.x - c.x, dy = P.y - c.y, dz = P.z - c.z;
        point.ToOwnCenterSquared = dx * dx + dy * dy + dz * dz;
    }
    return point;
}

Certain<LightReach> ShadowJudge::Decide(const ShadowRayBounds& bounds, const VECTOR_3D& P,
                                        int32_t index, bool exactDirection) const {
    OpenShadow open;
    return Judge(bounds, See(P, index), kSlotOfOrigin, exactDirection, open);
}

// The light's slot is the one its position has, which is the bounds' origin.
Certain<LightReach> ShadowJudge::DecideFromLight(const ShadowRayBounds& bounds,
                                                 const LitPoint& point, int32_t light,
                                                 OpenShadow& open) const {
    return Judge(bounds, point, LightSlots[std::size_t(light)], false, open);
}

void ShadowJudge::Prefetch(const LitPoint& point, int32_t light) const {
    const int32_t slot = LightSlots[std::size_t(light)];
    if (point.OwnCulled && slot >= 0) Occluders[std::size_t(slot)].Prefetch(point.Index);
}

// Leaving P's own sphere untested changes no flag: a culled sphere's test cannot
// fault for a well-conditioned ray, which a shadow ray of small coordinates is.
// Without the exact direction every hit test or search is left to the exact
// decision.
Certain<LightReach> ShadowJudge::Judge(const ShadowRayBounds& bounds, const LitPoint& point,
                                       int32_t slot, bool exactDirection, OpenShadow& open) const {
    if (!point.OwnCulled) return kNotCertain;
    const Certain<SphereEntry> ownEntry =
        bounds.EntersOwnSphereAtP() ? SphereEntry::AtP : bounds.Classify(point.Own);
    if (!ownEntry.IsCertain()) return kNotCertain;
    switch (ownEntry.Value()) {
        case SphereEntry::WellBeforeP:
            if (Search.EveryObjectCulled()) return LightReach::Shadowed;
            return kNotCertain;
        case SphereEntry::BeforeP:
            // The own sphere's hit is not within 0 of P; where no other object
            // can report one there either, the nearest hit is not, whichever it is.
            if (Search.EveryObjectCulled() &&
                Neighbours.NoOtherHitNear(point.Index, point.Entry.Position)) {
                return LightReach::Shadowed;
            }
            return kNotCertain;
        case SphereEntry::AtP:
            return DecideAtOwnEntry(bounds, point, slot, exactDirection, open);
        case SphereEntry::WellBeyondP:  // not P's own sphere, then: let the search tell
            return kNotCertain;
    }
    return kNotCertain;
}

// The own sphere's hit is within 0 of P and at most kWithinZeroReach beyond
// it: with no other hit below that, it is the nearest; another hit more than
// kWithinZeroReach short of P shadows P whatever the own sphere gives.
Certain<LightReach> ShadowJudge::DecideAtOwnEntry(const ShadowRayBounds& bounds,
                                                  const LitPoint& point, int32_t slot,
                                                  bool exactDirection, OpenShadow& open) const {
    const RAY shadowRay = bounds.Ray();
    const Certain<OccluderSearch> occluders =
        JudgeOccluders(shadowRay, bounds, point, slot, open.Uncertain, open.UncertainCount);
    if (occluders.Is(OccluderSearch::Shadowed)) return LightReach::Shadowed;
    if (occluders.Is(OccluderSearch::Searched) && open.UncertainCount == 0) {
        return LightReach::Reaches;
    }
    open.OwnAtP = true;
    open.Listed = occluders.IsCertain();
    if (!exactDirection) return kNotCertain;
    return SettleOnExactRay(open, point, shadowRay);
}

// Where no list served the ray, the search looks for the other hits; else
// only the occluders left uncertain are tested. Where their nearest hit lies
// too near P's distance to tell, P's own sphere is tested beside them: below
// the limit the full search keeps (the one given here too) every other hit
// the full search could take is among theirs (the search's, or the list's
// claim and the bounds' of those judged well beyond), so the nearest of them
// all is the full search's, which tells the shadow as the light loop does.
// The full search would test the same objects that could fault, no others.
Certain<LightReach> ShadowJudge::SettleOnExactRay(const OpenShadow& open, const LitPoint& point,
                                                  const RAY& shadowRay) const {
    if (!open.OwnAtP) return kNotCertain;
    const int64_t toP = FastTruncatedDistance(shadowRay.Origin, point.Entry.Position);
    if (toP == kUnfitDistance) return kNotCertain;
    NearestHit other(shadowRay.Origin, toP + kWithinZeroReach + 1, point.Index);
    if (!open.Listed) {
        CullingRay cullingRay;
        if (!PrepareCullingRay(shadowRay, cullingRay)) return kNotCertain;
        Search.Search(shadowRay, cullingRay, other);
    }
    for (std::size_t i = 0; i < open.UncertainCount; ++i) {
        const int32_t listed = int32_t(open.Uncertain[i]);
        other.TestSphere(listed, *Search.Culled(listed), shadowRay);
    }
    if (!other.Found()) return LightReach::Reaches;
    if (other.BestDistance() < toP - kWithinZeroReach) return LightReach::Shadowed;
    other.TestSphere(point.Index, *Search.Culled(point.Index), shadowRay);
    VECTOR_3D H;
    int32_t unusedIndex = 0;
    other.ReportPoint(H, unusedIndex);
    return ShadowingHitAtP(H, point.Entry.Position) ? LightReach::Reaches : LightReach::Shadowed;
}

// Where every object is a culled sphere, the occluders listed are all the
// search could meet; their tests cannot fault for a shadow ray of small
// coordinates, well-conditioned or not, so one certain to be entered well
// before P settles the shadow without its test or the rest of the list, and
// one entered well beyond P needs no test. The others are left for the test.
Certain<ShadowJudge::OccluderSearch> ShadowJudge::JudgeOccluders(
    const RAY& shadowRay, const ShadowRayBounds& bounds, const LitPoint& point, int32_t slot,
    uint32_t (&uncertain)[kMaxListedOccluders], std::size_t& uncertainCount) const {
    if (!Search.EveryObjectCulled()) return kNotCertain;
    if (slot == kSlotOfOrigin) {
        slot = Search.Lights().Slot(shadowRay.Origin);
        if (slot >= 0 && !Occluders[std::size_t(slot)].Serves(shadowRay)) return kNotCertain;
    }
    if (slot < 0) return kNotCertain;
    const uint32_t *begin = nullptr, *end = nullptr;
    if (!Occluders[std::size_t(slot)].ListFor(point.Index, point.OwnHalf, point.ToOwnCenterSquared,
                                              begin, end)) {
        return kNotCertain;
    }
    if (begin == end) return OccluderSearch::Searched;
    CullingRay line;
    PrepareLineTest(shadowRay, line);
    const std::vector<JudgedSphere>& spheres = Neighbours.Spheres();
    for (const uint32_t* listed = begin; listed != end; ++listed) {
        const JudgedSphere& other = spheres[*listed];
        const VECTOR_3D& c = other.Entry.Center;
        const double center[3] = {c.x, c.y, c.z};
        if (!LineMayHit(center, other.Half, line)) continue;
        const Certain<SphereEntry> entry = bounds.Classify(other.Entry);
        if (entry.Is(SphereEntry::WellBeforeP)) return OccluderSearch::Shadowed;
        if (!entry.Is(SphereEntry::WellBeyondP)) uncertain[uncertainCount++] = *listed;
    }
    return OccluderSearch::Searched;
}

bool ShadowJudge::SearchesCannotFault(const ShadowRayBounds& bounds) const {
    return Search.EveryObjectCulled() && bounds.WorkedOut();
}

std::size_t ShadowJudge::MemoryBytes() const {
    std::size_t bytes = LightSlots.capacity() * sizeof(int32_t) + Neighbours.MemoryBytes() +
                        Room->MemoryBytes(Search.CulledByObject().size());
    for (const OccluderLists& lists : Occluders) bytes += sizeof(lists) + lists.MemoryBytes();
    return bytes;
}
