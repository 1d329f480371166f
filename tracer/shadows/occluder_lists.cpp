#include "tracer/shadows/occluder_lists.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracer/parallel_build.h"
#include "tracer/rounding.h"
#include "tracer/search/culling_bounds.h"

namespace {

// Cells and spheres a list may look at before it is given up (the search then
// serves those rays), so the build's work per sphere is bounded however
// crowded the scene. Without a map, each list looks at all spheres: only up
// to this many.
constexpr std::size_t kMaxLookedAt = 256;
// A hit whose truncated distance is below P's plus kWithinZeroReach + 1 lies
// less than 10 units farther along the ray than P (each truncation costs less
// than 1 per axis); the rest covers the rounding of P and of the distances.
constexpr double kReachBeyond = 13.0;

// A sphere as seen from the origin: the direction of its centre, the distance,
// and the angular radius of a ball around it holding every hit it can report.
// Angles are worked out in double to within far less than kRelativeSlack.
struct SeenSphere {
    double Direction[3];
    double Distance;
    double BallRadius;
    bool HoldsOrigin;
    double CosHalfAngle, SinHalfAngle, HalfAngle;
};

SeenSphere See(const VECTOR_3D& origin, const VECTOR_3D& center, double ballRadius) {
    SeenSphere seen{};
    const double d[3] = {center.x - origin.x, center.y - origin.y, center.z - origin.z};
    seen.Distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    seen.BallRadius = ballRadius;
    seen.HoldsOrigin = seen.Distance <= ballRadius * (1.0 + kRelativeSlack) + kRelativeSlack;
    if (seen.HoldsOrigin) return seen;
    for (int axis = 0; axis < 3; ++axis) seen.Direction[axis] = d[axis] / seen.Distance;
    seen.HalfAngle = std::asin(ballRadius / seen.Distance) + kRelativeSlack;
    seen.CosHalfAngle = std::cos(seen.HalfAngle);
    seen.SinHalfAngle = std::sin(seen.HalfAngle);
    return seen;
}

// Whether a ball seen as other may meet the cone seen as cone, up to reach.
bool MayMeet(const SeenSphere& cone, const SeenSphere& other, double reach) {
    if (other.Distance - other.BallRadius > reach) return false;
    if (other.HoldsOrigin) return true;
    if (cone.HalfAngle + other.HalfAngle >= std::numbers::pi) return true;
    const double cosine = cone.Direction[0] * other.Direction[0] +
                          cone.Direction[1] * other.Direction[1] +
                          cone.Direction[2] * other.Direction[2];
    // cos(a + b): the centres are at most the sum of both half angles apart.
    const double least =
        cone.CosHalfAngle * other.CosHalfAngle - cone.SinHalfAngle * other.SinHalfAngle;
    return cosine >= least - kRelativeSlack;
}

// Into list the spheres of near that the cone may meet, each once (lookedAt
// holds mark for those already looked at); false once there are more than
// kMaxListedOccluders.
bool ListMet(const SeenSphere& cone, double reach, const std::vector<uint32_t>& near,
             const std::vector<SeenSphere>& seen, uint32_t mark, std::vector<uint32_t>& lookedAt,
             std::vector<uint32_t>& list) {
    list.clear();
    for (const uint32_t j : near) {
        if (lookedAt[j] == mark) continue;
        lookedAt[j] = mark;
        if (!MayMeet(cone, seen[j], reach)) continue;
        if (list.size() == kMaxListedOccluders) return false;
        list.push_back(j);
    }
    return true;
}

// Every culled sphere as seen from origin, by object index, with the ball
// that holds its box grown by the ray's margin.
std::vector<SeenSphere> SeeAll(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                               std::size_t objectCount, double rayMargin) {
    std::vector<SeenSphere> seen(objectCount);
    for (const CulledSphere& entry : spheres) {
        const double half = SphereBoxHalfExtent(*entry.Sphere) + rayMargin;
        seen[std::size_t(entry.Index)] =
            See(origin, entry.Sphere->GetCenter(), half * std::sqrt(3.0) * (1.0 + kRelativeSlack));
    }
    return seen;
}

// The lists of the spheres [Begin, End) of a build, in table order: whose
// they are, their cone radius and their entries.
struct Chunk {
    std::size_t Begin = 0, End = 0;
    std::vector<uint32_t> Owners;
    std::vector<double> ConeRadii;
    std::vector<uint32_t> Counts;
    std::vector<uint32_t> Entries;
};

// The lists of the chunk's spheres; without a map each looks at all spheres.
void ListChunk(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
               std::size_t objectCount, const LightRayMap* map, const std::vector<SeenSphere>& seen,
               Chunk& chunk) {
    const double rayMargin = RayMargin(origin);
    std::vector<uint32_t> near;  // object indices worth a look
    if (map == nullptr) {
        for (const CulledSphere& entry : spheres) near.push_back(uint32_t(entry.Index));
    }
    std::vector<uint32_t> lookedAt(objectCount, 0);  // by object index: the list's number + 1
    std::vector<uint32_t> list;
    for (std::size_t k = chunk.Begin; k < chunk.End; ++k) {
        const SPHERE& sphere = *spheres[k].Sphere;
        const std::size_t own = std::size_t(spheres[k].Index);
        const double coneRadius = SphereBoxHalfExtent(sphere) + rayMargin;
        const SeenSphere cone = See(origin, sphere.GetCenter(), coneRadius);
        if (cone.HoldsOrigin || cone.Distance <= coneRadius + 1.0) continue;
        const double reach = cone.Distance + coneRadius + kReachBeyond;
        if (map != nullptr) {
            near.clear();
            if (!map->AppendSpheresNear(sphere, reach, kMaxLookedAt, near)) continue;
        }
        const uint32_t mark = uint32_t(k + 1);
        lookedAt[own] = mark;
        if (!ListMet(cone, reach, near, seen, mark, lookedAt, list)) continue;
        chunk.Owners.push_back(uint32_t(own));
        chunk.ConeRadii.push_back(coneRadius);
        chunk.Counts.push_back(uint32_t(list.size()));
        chunk.Entries.insert(chunk.Entries.end(), list.begin(), list.end());
    }
}

}  // namespace

// Every hit a sphere reports lies in its box, the culling half extent plus the
// ray's margin on each axis, so in the ball of sqrt(3) times that. Shadow rays
// towards P within ConeRadius of the centre run inside the cone from the
// origin around that ball, and a hit that counts lies no farther than P's
// distance plus kReachBeyond. Each sphere's list depends on nothing but the
// scene, so chunks of spheres are listed on their own threads and joined in
// table order: the lists are the same for any number of threads.
OccluderLists::OccluderLists(const VECTOR_3D& origin, const std::vector<CulledSphere>& spheres,
                             std::size_t objectCount, const LightRayMap* map, int32_t threads)
    : Origin(origin) {
    const bool mapped = map != nullptr && map->HasCells();
    if (!mapped && spheres.size() > kMaxLookedAt) return;
    const std::vector<SeenSphere> seen = SeeAll(origin, spheres, objectCount, RayMargin(origin));
    constexpr std::size_t kChunkSpheres = 4096;
    std::vector<Chunk> chunks((spheres.size() + kChunkSpheres - 1) / kChunkSpheres);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].Begin = i * kChunkSpheres;
        chunks[i].End = std::min(spheres.size(), chunks[i].Begin + kChunkSpheres);
    }
    // One marking array per thread would do; one per chunk keeps it simple.
    InParallel(chunks.size(), threads, [&](std::size_t i) {
        ListChunk(origin, spheres, objectCount, mapped ? map : nullptr, seen, chunks[i]);
    });
    ConeRadius.assign(objectCount, 0.0);
    Start.assign(objectCount + 1, 0);
    std::size_t started = 0;  // Start[i + 1] is set for every i below this
    for (const Chunk& chunk : chunks) {
        const uint32_t* entries = chunk.Entries.data();
        for (std::size_t n = 0; n < chunk.Owners.size(); ++n) {
            for (; started < chunk.Owners[n]; ++started)
                Start[started + 1] = uint32_t(Listed.size());
            ConeRadius[chunk.Owners[n]] = chunk.ConeRadii[n];
            Listed.insert(Listed.end(), entries, entries + chunk.Counts[n]);
            entries += chunk.Counts[n];
        }
    }
    for (; started < objectCount; ++started) Start[started + 1] = uint32_t(Listed.size());
    Listed.shrink_to_fit();
}

bool OccluderLists::Serves(const RAY& ray) const {
    return !ConeRadius.empty() && ray.Origin.x == Origin.x && ray.Origin.y == Origin.y &&
           ray.Origin.z == Origin.z;
}

bool OccluderLists::ListFor(int32_t index, const SPHERE& sphere, const VECTOR_3D& P,
                            const uint32_t*& begin, const uint32_t*& end) const {
    const VECTOR_3D& c = sphere.GetCenter();
    const double dx = P.x - c.x, dy = P.y - c.y, dz = P.z - c.z;
    return ListFor(index, dx * dx + dy * dy + dz * dz, begin, end);
}

bool OccluderLists::ListFor(int32_t index, double toCenterSquared, const uint32_t*& begin,
                            const uint32_t*& end) const {
    if (index < 0 || std::size_t(index) >= ConeRadius.size()) return false;
    const double radius = ConeRadius[std::size_t(index)];
    if (radius == 0.0) return false;
    // Quiet: a NaN in P must raise no flag.
    if (!std::islessequal(toCenterSquared, radius * radius * (1.0 - kRelativeSlack))) return false;
    begin = Listed.data() + Start[std::size_t(index)];
    end = Listed.data() + Start[std::size_t(index) + 1];
    return true;
}

std::size_t OccluderLists::MemoryBytes() const {
    return ConeRadius.capacity() * sizeof(double) +
           (Start.capacity() + Listed.capacity()) * sizeof(uint32_t);
}
