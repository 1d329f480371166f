#include "tracer/search/hit_accelerator.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "tracer/search_counters.h"
#include "tracer/shadows/sphere_entry.h"
#include "tracer/tracer.h"

namespace {

// Only plain spheres are culled: a derived class may test hits its own way.
const SPHERE* AsPlainSphere(const OBJECT_3D& object) {
    return typeid(object) == typeid(SPHERE) ? static_cast<const SPHERE*>(&object) : nullptr;
}

std::vector<CulledSphere> CulledSpheres(const SceneTables& scene) {
    std::vector<CulledSphere> spheres;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE* sphere = AsPlainSphere(*scene.Objects[i]);
        if (sphere != nullptr && ClassifySphere(*sphere) == SphereCulling::Culled) {
            spheres.push_back({i, static_cast<SPHERE*>(scene.Objects[i].get())});
        }
    }
    return spheres;
}

std::vector<int32_t> AlwaysTestedObjects(const SceneTables& scene) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE* sphere = AsPlainSphere(*scene.Objects[i]);
        if (sphere == nullptr || ClassifySphere(*sphere) == SphereCulling::AlwaysTested) {
            indices.push_back(i);
        }
    }
    return indices;
}

// Shadow rays start at the lights: the first few lights get structures of
// their own.
std::vector<VECTOR_3D> MappedLights(const SceneTables& scene) {
    constexpr int32_t kMaxMappedLights = 3;
    std::vector<VECTOR_3D> positions;
    for (int32_t i = 0; i < std::min(scene.LightCount(), kMaxMappedLights); ++i) {
        const VECTOR_3D& position = scene.Lights[i].Position;
        const bool finite = std::isfinite(position.x) && std::isfinite(position.y) &&
                            std::isfinite(position.z);
        if (finite) positions.push_back(position);
    }
    return positions;
}

// A map pays where there are enough spheres.
std::vector<LightRayMap> LightRayMaps(const SceneTables& scene,
                                      const std::vector<CulledSphere>& spheres) {
    constexpr std::size_t kMinMappedSpheres = 8;
    std::vector<LightRayMap> maps;
    if (spheres.size() < kMinMappedSpheres) return maps;
    const std::vector<VECTOR_3D> positions = MappedLights(scene);
    maps.reserve(positions.size());
    for (const VECTOR_3D& position : positions) maps.emplace_back(position, spheres);
    return maps;
}

// For the same lights as the maps, and in the same order.
std::vector<OccluderLists> AllOccluderLists(const SceneTables& scene,
                                            const std::vector<CulledSphere>& spheres,
                                            const std::vector<LightRayMap>& maps) {
    std::vector<OccluderLists> lists;
    const std::vector<VECTOR_3D> positions = MappedLights(scene);
    lists.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const LightRayMap* map = i < maps.size() ? &maps[i] : nullptr;
        lists.emplace_back(positions[i], spheres, std::size_t(scene.ObjectCount()), map);
    }
    return lists;
}

std::vector<const SPHERE*> CulledByIndex(const SceneTables& scene,
                                         const std::vector<CulledSphere>& spheres) {
    std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& sphere : spheres) byIndex[std::size_t(sphere.Index)] = sphere.Sphere;
    return byIndex;
}

std::vector<double> CullingReachByIndex(const SceneTables& scene,
                                        const std::vector<CulledSphere>& spheres) {
    std::vector<double> byIndex(std::size_t(scene.ObjectCount()), 0.0);
    for (const CulledSphere& sphere : spheres) {
        byIndex[std::size_t(sphere.Index)] = SphereBoxHalfExtent(*sphere.Sphere);
    }
    return byIndex;
}

}  // namespace

HitAccelerator::HitAccelerator(const SceneTables& scene)
    : HitAccelerator(scene, CulledSpheres(scene)) {}

HitAccelerator::HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres)
    : Scene(scene), AlwaysTested(AlwaysTestedObjects(scene)),
      CulledByIndex(::CulledByIndex(scene, spheres)),
      CullingReach(CullingReachByIndex(scene, spheres)),
      Neighbours(spheres, std::size_t(scene.ObjectCount())),
      EveryObjectCulled(AlwaysTested.empty()),
      Spheres(spheres),
      PrimaryRays(spheres),
      LightRays(LightRayMaps(scene, spheres)),
      Occluders(AllOccluderLists(scene, spheres, LightRays)) {}

bool HitAccelerator::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                    int32_t& index) const {
    // Primary rays need nothing of a prepared ray.
    if (PrimaryRays.Serves(ray)) {
        NearestHit hit(ray.Origin);
        TestAlwaysTested(ray, hit);
        PrimaryRays.Search(ray, hit);
        return hit.Report(point, normal, index);
    }
    CullingRay cullingRay;
    if (!PrepareCullingRay(ray, cullingRay)) {
        return FindNearestHitExhaustive(Scene, ray, point, normal, index);
    }
    NearestHit hit(ray.Origin);
    Search(ray, cullingRay, hit);
    return hit.Report(point, normal, index);
}

bool HitAccelerator::FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point,
                                         int32_t& index) const {
    CullingRay cullingRay;
    if (!PrepareCullingRay(ray, cullingRay)) {
        VECTOR_3D normal;
        return FindNearestHitExhaustive(Scene, ray, point, normal, index);
    }
    NearestHit hit(ray.Origin, limit);
    Search(ray, cullingRay, hit);
    return hit.ReportPoint(point, index);
}

void HitAccelerator::TestAlwaysTested(const RAY& ray, NearestHit& hit) const {
    for (const int32_t i : AlwaysTested) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (Scene.Objects[i]->Intersect(ray, p, n)) hit.Offer(i, p, n);
    }
}

void HitAccelerator::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    TestAlwaysTested(ray, hit);
    SearchSpheres(ray, cullingRay, hit);
}

void HitAccelerator::SearchSpheres(const RAY& ray, const CullingRay& cullingRay,
                                   NearestHit& hit) const {
    if (PrimaryRays.Serves(ray)) return PrimaryRays.Search(ray, hit);
    for (const LightRayMap& map : LightRays) {
        if (map.Serves(ray)) return map.Search(ray, cullingRay, hit);
    }
    Spheres.Search(ray, cullingRay, hit);
}

// Leaving P's own sphere untested changes no flag: a culled sphere's test cannot
// fault for a well-conditioned ray, which a shadow ray of small coordinates is.
Certain<LightReach> HitAccelerator::DecideLightReach(const RAY& shadowRay, const VECTOR_3D& P,
                                                     int32_t index) const {
    return Decide(ShadowRayBounds(shadowRay, P), P, index, true);
}

Certain<LightReach> HitAccelerator::DecideLightReachFromLight(const VECTOR_3D& light,
                                                              const VECTOR_3D& P,
                                                              int32_t index) const {
    return Decide(ShadowRayBounds::FromLight(light, P), P, index, false);
}

Certain<LightReach> HitAccelerator::DecideLightReachFromLight(const ShadowRayBounds& bounds,
                                                              const VECTOR_3D& P,
                                                              int32_t index) const {
    return Decide(bounds, P, index, false);
}

// Without the exact direction only the bounds can decide: every hit test or
// search is left to the exact decision.
Certain<LightReach> HitAccelerator::Decide(const ShadowRayBounds& bounds, const VECTOR_3D& P,
                                           int32_t index, bool exactDirection) const {
    if (index < 0 || std::size_t(index) >= CulledByIndex.size()) return kNotCertain;
    const SPHERE* own = CulledByIndex[std::size_t(index)];
    if (own == nullptr) return kNotCertain;
    const RAY shadowRay = bounds.Ray();
    const Certain<SphereEntry> ownEntry = bounds.Classify(*own);
    if (!ownEntry.IsCertain()) return kNotCertain;
    switch (ownEntry.Value()) {
        case SphereEntry::WellBeforeP:
            return EveryObjectCulled ? Certain<LightReach>(LightReach::Shadowed) : kNotCertain;
        case SphereEntry::BeforeP:
            // The own sphere's hit is not within 0 of P; where no other object
            // can report one there either, the nearest hit is not, whichever it is.
            if (EveryObjectCulled && Neighbours.NoOtherHitNear(index, P)) {
                return LightReach::Shadowed;
            }
            return kNotCertain;
        case SphereEntry::AtP:
            break;
        case SphereEntry::WellBeyondP:  // not P's own sphere, then: let the search tell
            return kNotCertain;
    }
    // The own sphere's hit is within 0 of P and at most kWithinZeroReach beyond
    // it: with no other hit below that, it is the nearest; another hit more
    // than kWithinZeroReach short of P shadows P whatever the own sphere gives.
    uint32_t uncertain[kMaxListedOccluders];
    std::size_t uncertainCount = 0;
    const Certain<OccluderSearch> occluders =
        JudgeOccluders(shadowRay, bounds, *own, index, P, uncertain, uncertainCount);
    if (occluders.Is(OccluderSearch::Shadowed)) return LightReach::Shadowed;
    if (occluders.Is(OccluderSearch::Searched) && uncertainCount == 0) return LightReach::Reaches;
    if (!exactDirection) return kNotCertain;

    const int64_t toP = FastTruncatedDistance(shadowRay.Origin, P);
    if (toP == kUnfitDistance) return kNotCertain;
    NearestHit other(shadowRay.Origin, toP + kWithinZeroReach + 1, index);
    if (!occluders.IsCertain()) {
        CullingRay cullingRay;
        if (!PrepareCullingRay(shadowRay, cullingRay)) return kNotCertain;
        Search(shadowRay, cullingRay, other);
    }
    for (std::size_t i = 0; i < uncertainCount; ++i) {
        other.TestSphere(int32_t(uncertain[i]), *CulledByIndex[uncertain[i]], shadowRay);
    }
    if (!other.Found()) return LightReach::Reaches;
    if (other.BestDistance() < toP - kWithinZeroReach) return LightReach::Shadowed;
    return kNotCertain;
}

// Where every object is a culled sphere, the occluders listed are all the
// search could meet; their tests cannot fault for a shadow ray of small
// coordinates, well-conditioned or not, so one certain to be entered well
// before P settles the shadow without its test or the rest of the list, and
// one entered well beyond P needs no test. The others are left for the test.
Certain<HitAccelerator::OccluderSearch> HitAccelerator::JudgeOccluders(
    const RAY& shadowRay, const ShadowRayBounds& bounds, const SPHERE& own, int32_t index,
    const VECTOR_3D& P, uint32_t (&uncertain)[kMaxListedOccluders],
    std::size_t& uncertainCount) const {
    if (!EveryObjectCulled) return kNotCertain;
    for (const OccluderLists& lists : Occluders) {
        if (!lists.Serves(shadowRay)) continue;
        const uint32_t *begin = nullptr, *end = nullptr;
        if (!lists.ListFor(index, own, P, begin, end)) return kNotCertain;
        // Only the fields the line test reads, as PrepareCullingRay sets them.
        CullingRay line;
        const VECTOR_3D& S = shadowRay.Origin;
        const VECTOR_3D& D = shadowRay.Direction;
        line.Origin[0] = S.x, line.Origin[1] = S.y, line.Origin[2] = S.z;
        line.Direction[0] = D.x, line.Direction[1] = D.y, line.Direction[2] = D.z;
        line.DirectionSquared = D.x * D.x + D.y * D.y + D.z * D.z;
        line.Margin = RayMargin(S);
        for (const uint32_t* listed = begin; listed != end; ++listed) {
            const SPHERE& sphere = *CulledByIndex[*listed];
            const VECTOR_3D& c = sphere.GetCenter();
            const double center[3] = {c.x, c.y, c.z};
            if (!LineMayHit(center, CullingReach[*listed], line)) continue;
            const Certain<SphereEntry> entry = bounds.Classify(sphere);
            if (entry.Is(SphereEntry::WellBeforeP)) return OccluderSearch::Shadowed;
            if (!entry.Is(SphereEntry::WellBeyondP)) uncertain[uncertainCount++] = *listed;
        }
        return OccluderSearch::Searched;
    }
    return kNotCertain;
}

bool HitAccelerator::SearchesCannotFault(const ShadowRayBounds& bounds) const {
    return EveryObjectCulled && bounds.WorkedOut();
}

std::size_t HitAccelerator::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + AlwaysTested.capacity() * sizeof(int32_t) +
                        Neighbours.MemoryBytes() +
                        CulledByIndex.capacity() * sizeof(const SPHERE*) +
                        CullingReach.capacity() * sizeof(double) +
                        Spheres.MemoryBytes() + PrimaryRays.MemoryBytes();
    for (const LightRayMap& map : LightRays) bytes += sizeof(map) + map.MemoryBytes();
    for (const OccluderLists& lists : Occluders) bytes += sizeof(lists) + lists.MemoryBytes();
    return bytes;
}
