#include "tracer/shadows/occluder_lists.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numbers>
#include <span>
#include <thread>

#include "tracer/rounding.h"
#include "tracer/search/culling_bounds.h"

namespace {

// Cells and spheres a list may look at before it is given up (the search then
// serves those rays), so the work per sphere is bounded however crowded the
// scene: enough for a sphere that looks large from the light, whose box
// spans many cells, and whose lit side takes many pixels. Without a map,
// each list looks at all spheres: only up to kMaxUnmapped.
constexpr std::size_t kMaxLookedAt = 512;
constexpr std::size_t kMaxUnmapped = 256;
// A hit whose truncated distance is below P's plus kWithinZeroReach + 1 lies
// less than 10 units farther along the ray than P (each truncation costs less
// than 1 per axis); the rest covers the rounding of P and of the distances.
constexpr double kReachBeyond = 13.0;
// A list serves only points P where the shadow ray enters P's own sphere at P
// (SphereEntry::AtP, the one case the judge reads a list in): Classify takes
// that where its entry -b - sqrt(disc) lies within 1/2 of P's distance, or
// within 1/4 + 2^-29 (EnteredNearP), and -b = (C - S) . D lies within 2^-21 of
// the centre's distance |C - S| (|D| within 2^-40 of 1, coordinates below
// 2^16). So P lies less than this beyond the centre's distance, which the
// list's own rounds to within far less.
constexpr double kLitSideBeyond = 1.0;

// A sphere as seen from the origin: the direction of its centre, the distance,
// and the angular radius of a ball around it holding every hit it can report.
// Angles are worked out in double to within far less than kRelativeSlack.
struct SeenSphere {
    double Direction[3];
    double Distance;
    double BallRadius;
    bool HoldsOrigin;
    uint32_t Index;  // the sphere's object index
    double CosHalfAngle, SinHalfAngle, HalfAngle;
    // The same for the ball every line it can report a hit along runs through.
    double CosLineAngle, SinLineAngle;
};

struct HalfAngle {
    double Angle, Cos, Sin;
};

HalfAngle HalfAngleOf(double ballRadius, double distance) {
    const double angle = std::asin(ballRadius / distance) + kRelativeSlack;
    return {angle, std::cos(angle), std::sin(angle)};
}

// lineRadius: the radius of a smaller ball, around the same centre, that
// every line along which the sphere can report a hit passes through.
SeenSphere See(const VECTOR_3D& origin, const VECTOR_3D& center, double ballRadius,
               double lineRadius) {
    SeenSphere seen{};
    const double d[3] = {center.x - origin.x, center.y - origin.y, center.z - origin.z};
    seen.Distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    seen.BallRadius = ballRadius;
    seen.HoldsOrigin = seen.Distance <= ballRadius * (1.0 + kRelativeSlack) + kRelativeSlack;
    if (seen.HoldsOrigin) return seen;
    for (int axis = 0; axis < 3; ++axis) seen.Direction[axis] = d[axis] / seen.Distance;
    const HalfAngle ball = HalfAngleOf(ballRadius, seen.Distance);
    const HalfAngle line = HalfAngleOf(lineRadius, seen.Distance);
    seen.HalfAngle = ball.Angle, seen.CosHalfAngle = ball.Cos, seen.SinHalfAngle = ball.Sin;
    seen.CosLineAngle = line.Cos, seen.SinLineAngle = line.Sin;
    return seen;
}

// Whether two directions, at most cos and sin's angle and the other's apart
// around them, may be as near as cos(a + b): the centres are at most the sum
// of both half angles apart.
bool WithinAngles(double cosine, double cosA, double sinA, double cosB, double sinB) {
    return cosine >= cosA * cosB - sinA * sinB - kRelativeSlack;
}

// Whether a ball seen as other may meet the cone seen as cone, up to reach.
// Each ray in the cone runs within the cone's half angle a of its axis. Where
// the axis lies more than a plus the line ball's half angle b away from the
// other's centre (but at most a right angle, and a + b below one), every ray
// makes an angle between b and pi - b with the centre's direction, so its line
// passes farther from the centre than the line ball's radius: the sphere
// reports no hit along it. Elsewhere the hits that lie in the larger ball are
// looked for the same way.
bool MayMeet(const SeenSphere& cone, const SeenSphere& other, double reach) {
    if (other.Distance - other.BallRadius > reach) return false;
    if (other.HoldsOrigin) return true;
    if (cone.HalfAngle + other.HalfAngle >= std::numbers::pi) return true;
    const double cosine = cone.Direction[0] * other.Direction[0] +
                          cone.Direction[1] * other.Direction[1] +
                          cone.Direction[2] * other.Direction[2];
    // cos(a + b) above 0: a + b below a right angle.
    const bool lineApplies =
        cosine >= kRelativeSlack && !WithinAngles(0.0, cone.CosHalfAngle, cone.SinHalfAngle,
                                                  other.CosLineAngle, other.SinLineAngle);
    if (lineApplies && !WithinAngles(cosine, cone.CosHalfAngle, cone.SinHalfAngle,
                                     other.CosLineAngle, other.SinLineAngle)) {
        return false;
    }
    return WithinAngles(cosine, cone.CosHalfAngle, cone.SinHalfAngle, other.CosHalfAngle,
                        other.SinHalfAngle);
}

// A list's state: not made yet, being made, made and not kept, or kept:
// kFirstList plus its offset among the entries, shifted, and its length.
constexpr uint64_t kUnmade = 0, kMaking = 1, kNoList = 2, kFirstList = 3;
constexpr int kLengthBits = 4;
static_assert(kMaxListedOccluders < (1u << kLengthBits));

uint64_t KeptList(std::size_t at, std::size_t length) {
    return kFirstList + ((uint64_t(at) << kLengthBits) | length);
}
// Of a kept list's state: its offset among the entries, and its length.
std::size_t KeptListAt(uint64_t state) {
    return std::size_t((state - kFirstList) >> kLengthBits);
}
std::size_t KeptListLength(uint64_t state) {
    return std::size_t((state - kFirstList) & ((1u << kLengthBits) - 1));
}

// The squared distance from a sphere's centre within which a point lies on
// the cone of the given radius.
double OnConeLimit(double coneRadius) {
    return coneRadius * coneRadius * (1.0 - kRelativeSlack);
}

// The slots, each once, in ascending order; returns how many. The cells' slots
// come in a few ascending runs with many repeats: marked in a bitmap over
// their range and read back in order, which a sort's comparisons would
// mispredict; a range too wide for the bitmap is sorted.
std::size_t AscendingOnce(uint32_t* slots, std::size_t count) {
    constexpr std::size_t kWords = 512;
    if (count == 0) return 0;
    const auto [least, most] = std::minmax_element(slots, slots + count);
    const uint32_t first = *least;
    const std::size_t words = (*most - first) / 64 + 1;
    if (words > kWords) {
        std::sort(slots, slots + count);
        return std::size_t(std::unique(slots, slots + count) - slots);
    }
    uint64_t marked[kWords];
    std::fill(marked, marked + words, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const uint32_t offset = slots[k] - first;
        marked[offset / 64] |= uint64_t(1) << (offset % 64);
    }
    std::size_t kept = 0;
    for (std::size_t w = 0; w < words; ++w) {
        for (uint64_t bits = marked[w]; bits != 0; bits &= bits - 1) {
            slots[kept++] = first + uint32_t(w * 64 + std::size_t(std::countr_zero(bits)));
        }
    }
    return kept;
}

// A sphere's seen form: not worked out yet, being written, written.
constexpr uint8_t kUnseen = 0, kSeeing = 1, kSeen = 2;

}  // namespace

// Room for a kept list of every sphere, written only as lists are made: the
// pages of hidden spheres' lists are never touched. A state goes from
// kUnmade to kMaking to its final value once; the entries are written before
// the final value is published. The seen forms, by the map's slots (or the
// places in Unmapped), are a cache of See, dropped once every list is made.
struct OccluderLists::Store {
    double RayMargin = 0.0;                        // the rays' share of every box's margin
    const LightRayMap* Map = nullptr;              // null: each list looks at Unmapped
    std::vector<CulledSphere> Unmapped;            // every culled sphere, where there is no map
    std::span<const SPHERE* const> CulledByIndex;  // null for the other objects
    // Each sphere's list's state: one word. The cone's limit is worked out
    // again from the half extent whenever asked, by the same steps.
    ListRoom* Room = nullptr;
    std::unique_ptr<ListRoom> OwnRoom;  // where no other was given
    std::atomic<uint64_t>* States = nullptr;
    std::atomic<uint64_t>& State(std::size_t index) const { return States[index * Room->Lights]; }
    std::unique_ptr<SeenSphere[]> Seen;  // by slot
    std::unique_ptr<std::atomic<uint8_t>[]> SeenState;

    std::size_t SlotCount() const { return Map != nullptr ? Map->SlotCount() : Unmapped.size(); }
    const CulledSphere& SlotSphere(uint32_t slot) const {
        return Map != nullptr ? Map->SlotSphere(slot) : Unmapped[slot];
    }
    SeenSphere SeenOf(const VECTOR_3D& origin, uint32_t slot);
    bool MakeList(const VECTOR_3D& origin, std::size_t index, const SPHERE& sphere,
                  double coneRadius, uint32_t (&list)[kMaxListedOccluders], std::size_t& length);
    // The list of object index, a culled sphere, not yet stored; false where none is kept.
    bool WorkOut(const VECTOR_3D& origin, std::size_t index, const SPHERE& sphere,
                 uint32_t (&list)[kMaxListedOccluders], std::size_t& length) {
        const double coneRadius = SphereBoxHalfExtent(sphere) + RayMargin;
        return MakeList(origin, index, sphere, coneRadius, list, length);
    }
    uint64_t Make(const VECTOR_3D& origin, std::size_t index, const SPHERE& sphere);
};

// Every hit a sphere reports lies in its box, the culling half extent plus the
// ray's margin on each axis, so in the ball of sqrt(3) times that; and every
// line along which it reports one passes within that half extent of its
// centre (LineMayHit), the smaller ball the cone's rays are tested against
// where they run at most a right angle from it. A thread
// that finds it being written uses the one it worked out itself: the same.
SeenSphere OccluderLists::Store::SeenOf(const VECTOR_3D& origin, uint32_t slot) {
    std::atomic<uint8_t>& state = SeenState[slot];
    if (state.load(std::memory_order_acquire) == kSeen) return Seen[slot];
    const CulledSphere& entry = SlotSphere(slot);
    const double half = SphereBoxHalfExtent(*entry.Sphere) + RayMargin;
    SeenSphere seen =
        See(origin, entry.Sphere->GetCenter(), half * std::sqrt(3.0) * (1.0 + kRelativeSlack),
            half * (1.0 + kRelativeSlack));
    seen.Index = uint32_t(entry.Index);
    uint8_t expected = kUnseen;
    if (state.compare_exchange_strong(expected, kSeeing, std::memory_order_relaxed)) {
        Seen[slot] = seen;
        state.store(kSeen, std::memory_order_release);
    }
    return seen;
}

// Shadow rays towards P within the cone radius of the centre run inside the
// cone from the origin around the sphere's ball, and a hit that counts lies no
// farther than P's distance plus kReachBeyond, P on the lit side. Into list
// the spheres the cone may meet, each once, nearest box first; false where
// there are too many, or too many to look at.
bool OccluderLists::Store::MakeList(const VECTOR_3D& origin, std::size_t index,
                                    const SPHERE& sphere, double coneRadius,
                                    uint32_t (&list)[kMaxListedOccluders], std::size_t& length) {
    const SeenSphere cone = See(origin, sphere.GetCenter(), coneRadius, coneRadius);
    if (cone.HoldsOrigin || cone.Distance <= coneRadius + 1.0) return false;
    const double reach = cone.Distance + kLitSideBeyond + kReachBeyond;
    uint32_t near[kMaxLookedAt];
    std::size_t count = 0;
    if (Map == nullptr) {
        for (; count < Unmapped.size(); ++count) near[count] = uint32_t(count);
    } else {
        if (!Map->SlotsNear(sphere, reach, near, count)) return false;
        count = AscendingOnce(near, count);
    }
    for (std::size_t k = 0; k < count; ++k) {  // their reads overlap
        __builtin_prefetch(&SeenState[near[k]]);
        __builtin_prefetch(&Seen[near[k]]);
    }
    length = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const SeenSphere other = SeenOf(origin, near[k]);
        if (other.Index == index || !MayMeet(cone, other, reach)) continue;
        if (length == kMaxListedOccluders) return false;
        list[length++] = other.Index;
    }
    return true;
}

// The list is worked out before the sphere's state is claimed, so a state
// being made is only ever being copied, never waiting on anything.
uint64_t OccluderLists::Store::Make(const VECTOR_3D& origin, std::size_t index,
                                    const SPHERE& sphere) {
    uint32_t list[kMaxListedOccluders];
    std::size_t length = 0;
    const bool kept = WorkOut(origin, index, sphere, list, length);
    std::atomic<uint64_t>& state = State(index);
    uint64_t made = kUnmade;
    if (!state.compare_exchange_strong(made, kMaking, std::memory_order_acquire)) {
        while (made == kMaking) {
            std::this_thread::yield();
            made = state.load(std::memory_order_acquire);
        }
        return made;
    }
    made = kNoList;
    if (kept) {
        const std::size_t at = Room->Used.fetch_add(length, std::memory_order_relaxed);
        std::copy(list, list + length, Room->Entries.get() + at);
        made = KeptList(at, length);
    }
    state.store(made, std::memory_order_release);
    return made;
}

// Light by light, in the order its map's cells list the spheres, so that the
// cells, the candidates and the seen forms one list reads are mostly read by
// the list before it too; each list into a pool first. Then into the room
// object by object, a sphere's lists for every light side by side, as its
// first lit point would have asked for them. The lists are the ones asked
// for: each is worked out by the same steps from the scene alone.
void OccluderLists::MakeEveryList(std::span<OccluderLists> lights) {
    const std::size_t count = lights.size();
    ListRoom* room = nullptr;
    std::size_t objects = 0;
    for (std::size_t light = 0; light < count; ++light) {
        const OccluderLists& lists = lights[light];
        if (lists.States == nullptr) continue;
        if (room == nullptr) room = lists.Lists->Room, objects = lists.ObjectCount;
        if (lists.Lists->Room != room || lists.States != room->States.get() + light ||
            lists.ObjectCount != objects) {
            return;
        }
    }
    if (room == nullptr || room->Lights != count) return;
    std::vector<uint64_t> made(objects * count, kUnmade);  // by object, then light; in pool
    std::vector<uint32_t> pool;
    for (std::size_t light = 0; light < count; ++light) {
        if (lights[light].States != nullptr) lights[light].WorkOutEvery(light, count, made, pool);
    }
    for (std::size_t index = 0; index < objects; ++index) {
        for (std::size_t light = 0; light < count; ++light) {
            uint64_t state = made[index * count + light];
            if (state == kUnmade) continue;
            if (state != kNoList) {
                const std::size_t length = KeptListLength(state);
                const uint32_t* from = pool.data() + KeptListAt(state);
                const std::size_t at = room->Used.fetch_add(length, std::memory_order_relaxed);
                std::copy(from, from + length, room->Entries.get() + at);
                state = KeptList(at, length);
            }
            room->States[index * count + light].store(state, std::memory_order_release);
        }
    }
    // No list is left to make: how the lights see the spheres is not needed again.
    for (OccluderLists& lists : lights) {
        if (lists.States == nullptr) continue;
        lists.Lists->Seen.reset();
        lists.Lists->SeenState.reset();
    }
}

// Into made, at every object's place for light of count, its list's state
// as it lies in pool; first the spheres the cells list, cell by cell, then
// the rest.
void OccluderLists::WorkOutEvery(std::size_t light, std::size_t count, std::vector<uint64_t>& made,
                                 std::vector<uint32_t>& pool) const {
    const auto workOut = [&](std::size_t index) {
        uint64_t& state = made[index * count + light];
        const SPHERE* sphere = Lists->CulledByIndex[index];
        if (state != kUnmade || sphere == nullptr) return;
        uint32_t list[kMaxListedOccluders];
        std::size_t length = 0;
        state = kNoList;
        if (Lists->WorkOut(Origin, index, *sphere, list, length)) {
            state = KeptList(pool.size(), length);
            pool.insert(pool.end(), list, list + length);
        }
    };
    if (Lists->Map != nullptr) {
        Lists->Map->ForEachSlotByCell(
            [&](uint32_t slot) { workOut(std::size_t(Lists->Map->SlotSphere(slot).Index)); });
    }
    for (std::size_t index = 0; index < ObjectCount; ++index) workOut(index);
}

OccluderLists::OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                             std::span<const SPHERE* const> culledByIndex, const LightRayMap* map,
                             ListRoom* room, std::size_t light)
    : Origin(origin) {
    const bool mapped = map != nullptr && map->HasCells();
    if (!mapped && spheres.size() > kMaxUnmapped) return;
    Lists = std::make_unique<Store>();
    Lists->RayMargin = RayMargin(origin);
    Lists->Map = mapped ? map : nullptr;
    if (!mapped) Lists->Unmapped = spheres;
    Lists->CulledByIndex = culledByIndex;
    if (room == nullptr) {
        Lists->OwnRoom = std::make_unique<ListRoom>(culledByIndex.size(), 1);
        room = Lists->OwnRoom.get();
        light = 0;
    }
    Lists->Room = room;
    Lists->States = room->States.get() + light;
    Lists->Seen = std::make_unique_for_overwrite<SeenSphere[]>(Lists->SlotCount());
    Lists->SeenState = std::make_unique<std::atomic<uint8_t>[]>(Lists->SlotCount());
    Margin = Lists->RayMargin;
    ObjectCount = culledByIndex.size();
    States = Lists->States;
    Stride = room->Lights;
    Entries = room->Entries.get();
}

OccluderLists::OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                             std::span<const SPHERE* const> culledByIndex, const LightRayMap* map)
    : OccluderLists(origin, spheres, culledByIndex, map, nullptr, 0) {}

OccluderLists::OccluderLists(OccluderLists&&) noexcept = default;
OccluderLists::~OccluderLists() = default;

bool OccluderLists::Serves(const RAY& ray) const {
    return Lists != nullptr && ray.Origin.x == Origin.x && ray.Origin.y == Origin.y &&
           ray.Origin.z == Origin.z;
}

bool OccluderLists::ListFor(int32_t index, const SPHERE& sphere, const VECTOR_3D& P,
                            const uint32_t*& begin, const uint32_t*& end) const {
    const VECTOR_3D& c = sphere.GetCenter();
    const double dx = P.x - c.x, dy = P.y - c.y, dz = P.z - c.z;
    return ListFor(index, SphereBoxHalfExtent(sphere), dx * dx + dy * dy + dz * dz, begin, end);
}

// A point off the cone needs no list: that is told before the state is read,
// or a list made. Quiet: a NaN in P must raise no flag.
bool OccluderLists::ListFor(int32_t index, double half, double toCenterSquared,
                            const uint32_t*& begin, const uint32_t*& end) const {
    if (States == nullptr || index < 0 || std::size_t(index) >= ObjectCount) return false;
    if (!std::islessequal(toCenterSquared, OnConeLimit(half + Margin))) return false;
    uint64_t state = States[std::size_t(index) * Stride].load(std::memory_order_acquire);
    if (state == kUnmade || state == kMaking) {
        const SPHERE* sphere = Lists->CulledByIndex[std::size_t(index)];
        if (sphere == nullptr || Lists->Seen == nullptr) return false;
        state = Lists->Make(Origin, std::size_t(index), *sphere);
    }
    if (state == kNoList) return false;
    begin = Entries + KeptListAt(state);
    end = begin + KeptListLength(state);
    return true;
}

void OccluderLists::Prefetch(int32_t index) const {
    if (States != nullptr) __builtin_prefetch(&States[std::size_t(index) * Stride]);
}

ListRoom::ListRoom(std::size_t objectCount, std::size_t lights)
    : Lights(lights),
      States(std::make_unique<std::atomic<uint64_t>[]>(objectCount * lights)),
      Entries(
          std::make_unique_for_overwrite<uint32_t[]>(kMaxListedOccluders * objectCount * lights)) {}

// The states, and the entries handed out.
std::size_t ListRoom::MemoryBytes(std::size_t objectCount) const {
    return objectCount * Lights * sizeof(std::atomic<uint64_t>) +
           Used.load(std::memory_order_relaxed) * sizeof(uint32_t);
}

// What the lists made so far take, beside their seen forms' states, and
// their room where it is their own.
std::size_t OccluderLists::MemoryBytes() const {
    if (Lists == nullptr) return 0;
    std::size_t seen = 0, states = 0;
    if (Lists->SeenState != nullptr) {
        states = Lists->SlotCount();
        for (std::size_t i = 0; i < states; ++i) {
            seen += Lists->SeenState[i].load(std::memory_order_relaxed) == kSeen;
        }
    }
    const std::size_t room =
        Lists->OwnRoom != nullptr ? Lists->OwnRoom->MemoryBytes(Lists->CulledByIndex.size()) : 0;
    return room + states * sizeof(std::atomic<uint8_t>) + seen * sizeof(SeenSphere) +
           Lists->Unmapped.capacity() * sizeof(CulledSphere);
}
