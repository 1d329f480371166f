/*
 * Sorts a scene's objects once, at construction, into culled spheres and objects tested for every
 * ray, then answers queries from those lists. A query first prepares a culling ray and falls back
 * to the exhaustive walk if that fails. Otherwise the always-tested objects and one sphere
 * structure, picked by the ray, offer their hits to a shared NearestHit, which reports the winner.
 */
#include "tracer/hit_accelerator.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "tracer/own_sphere_shadow.h"
#include "tracer/search_counters.h"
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
            // The pointer is borrowed from the scene's table, so the scene must outlive the
            // accelerator and keep its objects in place.
            spheres.push_back({i, static_cast<SPHERE*>(scene.Objects[i].get())});
        }
    }
    return spheres;
}

std::vector<int32_t> AlwaysTestedObjects(const SceneTables& scene) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE* sphere = AsPlainSphere(*scene.Objects[i]);
        // The null test comes first because ClassifySphere needs a real sphere. A sphere classed
        // as neither AlwaysTested nor Culled lands in no list and is never tested outside the
        // exhaustive fallback.
        if (sphere == nullptr || ClassifySphere(*sphere) == SphereCulling::AlwaysTested) {
            indices.push_back(i);
        }
    }
    return indices;
}

// Shadow rays start at the lights: the first few lights get a map of their
// own, where there are enough spheres for it to pay.
std::vector<LightRayMap> LightRayMaps(const SceneTables& scene,
                                      const std::vector<CulledSphere>& spheres) {
    constexpr int32_t kMaxLightMaps = 3;
    constexpr std::size_t kMinMappedSpheres = 8;
    std::vector<LightRayMap> maps;
    if (spheres.size() < kMinMappedSpheres) return maps;
    // The limit counts table positions, not maps built: if light 0 has a NaN coordinate, only
    // lights 1 and 2 get maps, and light 3 still gets none.
    for (int32_t i = 0; i < std::min(scene.LightCount(), kMaxLightMaps); ++i) {
        const VECTOR_3D& position = scene.Lights[i].Position;
        const bool finite = std::isfinite(position.x) && std::isfinite(position.y) &&
                            std::isfinite(position.z);
        if (finite) maps.emplace_back(position, spheres);
    }
    return maps;
}

std::vector<const SPHERE*> OwnShadowSphereTable(const SceneTables& scene,
                                                const std::vector<CulledSphere>& spheres,
                                                bool anyAlwaysTested) {
    std::vector<const SPHERE*> byIndex;
    // An empty table switches the own-sphere shortcut off for the whole scene, since every index
    // then fails the size check in ShadowedByOwnSphere.
    if (anyAlwaysTested) return byIndex;
    byIndex.resize(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& sphere : spheres) byIndex[std::size_t(sphere.Index)] = sphere.Sphere;
    return byIndex;
}

}  // namespace

// Delegating lets one classified list feed all the sphere structures.
HitAccelerator::HitAccelerator(const SceneTables& scene)
    : HitAccelerator(scene, CulledSpheres(scene)) {}

// Members are initialized in declaration order, so AlwaysTested must stay declared before
// OwnShadowSpheres, whose initializer reads it.
HitAccelerator::HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres)
    : Scene(scene), AlwaysTested(AlwaysTestedObjects(scene)),
      OwnShadowSpheres(OwnShadowSphereTable(scene, spheres, !AlwaysTested.empty())),
      Spheres(spheres),
      PrimaryRays(spheres),
      LightRays(LightRayMaps(scene, spheres)) {}

bool HitAccelerator::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                    int32_t& index) const {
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
        // The limit is not applied here; a farther hit may come back, which callers must already
        // allow for.
        return FindNearestHitExhaustive(Scene, ray, point, normal, index);
    }
    NearestHit hit(ray.Origin, limit);
    Search(ray, cullingRay, hit);
    return hit.ReportPoint(point, index);
}

void HitAccelerator::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit) const {
    // These go first, whatever their index: object 5 here is offered before sphere 2. Equal
    // distances must therefore be settled by index, not by arrival, to match the exhaustive walk.
    for (const int32_t i : AlwaysTested) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (Scene.Objects[i]->Intersect(ray, p, n)) hit.Offer(i, p, n);
    }
    SearchSpheres(ray, cullingRay, hit);
}

void HitAccelerator::SearchSpheres(const RAY& ray, const CullingRay& cullingRay,
                                   NearestHit& hit) const {
    // Exactly one structure runs per ray, as each was built from the same full sphere list; the
    // hierarchy takes whatever the grid and maps decline.
    if (PrimaryRays.Serves(ray, cullingRay)) return PrimaryRays.Search(ray, hit);
    for (const LightRayMap& map : LightRays) {
        if (map.Serves(ray)) return map.Search(ray, cullingRay, hit);
    }
    Spheres.Search(ray, cullingRay, hit);
}

bool HitAccelerator::ShadowedByOwnSphere(const RAY& shadowRay, const VECTOR_3D& P,
                                         int32_t index) const {
    if (index < 0 || std::size_t(index) >= OwnShadowSpheres.size()) return false;
    const SPHERE* sphere = OwnShadowSpheres[std::size_t(index)];
    // A null entry marks an object that is not a culled sphere. The leading :: is needed because
    // the member's name hides the free function.
    return sphere != nullptr && ::ShadowedByOwnSphere(*sphere, shadowRay, P);
}

std::size_t HitAccelerator::MemoryBytes() const {
    std::size_t bytes = sizeof(*this) + AlwaysTested.capacity() * sizeof(int32_t) +
                        OwnShadowSpheres.capacity() * sizeof(const SPHERE*) +
                        Spheres.MemoryBytes() + PrimaryRays.MemoryBytes();
    // The maps live in the vector's own storage, outside sizeof(*this), so their object size is
    // added here.
    for (const LightRayMap& map : LightRays) bytes += sizeof(map) + map.MemoryBytes();
    return bytes;
}
