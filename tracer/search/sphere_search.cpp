/*
 * Finds a ray's nearest hit while testing as few spheres as it can. The scene's objects are sorted
 * once: those that every search must test go into AlwaysTested, and the culled spheres go into a
 * hierarchy, a grid and light maps, all built from one shared list. A query runs the first group
 * in full, then hands the ray to the one structure that serves it; both offer their hits to the
 * same NearestHit, which is reported at the end. A ray that cannot be prepared goes to the
 * exhaustive search instead. Queries change no member.
 */
#include "tracer/search/sphere_search.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <typeinfo>

#include "tracer/exhaustive_search.h"
#include "tracer/parallel_build.h"
#include "tracer/search_counters.h"

namespace {

// Only plain spheres are culled: a derived class may test hits its own way.
const SPHERE* AsPlainSphere(const OBJECT_3D& object) {
    // typeid matches the exact dynamic type, where dynamic_cast would let derived classes through
    // as well.
    return typeid(object) == typeid(SPHERE) ? static_cast<const SPHERE*>(&object) : nullptr;
}

std::vector<int32_t> AlwaysTestedObjects(const SceneTables& scene) {
    std::vector<int32_t> indices;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE* sphere = AsPlainSphere(*scene.Objects[i]);
        // A sphere classed as neither AlwaysTested nor Culled lands in neither this list nor
        // CulledSpheres.
        if (sphere == nullptr || ClassifySphere(*sphere) == SphereCulling::AlwaysTested) {
            indices.push_back(i);
        }
    }
    return indices;
}

std::vector<const SPHERE*> CulledByIndex(const SceneTables& scene,
                                         const std::vector<CulledSphere>& spheres) {
    // Objects without a culled sphere stay null: with four objects and spheres at 1 and 3, slots 0
    // and 2 are null. Each Index must lie below this scene's object count, so the list has to come
    // from the same scene.
    std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& sphere : spheres) byIndex[std::size_t(sphere.Index)] = sphere.Sphere;
    return byIndex;
}

}  // namespace

std::vector<CulledSphere> CulledSpheres(const SceneTables& scene) {
    std::vector<CulledSphere> spheres;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE* sphere = AsPlainSphere(*scene.Objects[i]);
        if (sphere != nullptr && ClassifySphere(*sphere) == SphereCulling::Culled) {
            // The pointer is borrowed from the scene, which must outlive the list.
            spheres.push_back({i, static_cast<SPHERE*>(scene.Objects[i].get())});
        }
    }
    return spheres;
}

// The hierarchy, the grid and the lights' maps, each built on its own thread
// where there are threads to spare: each alone is the same for any number.
struct SphereSearch::Parts {
    // Optionals start empty, so each part can be constructed in place by the thread that builds
    // it.
    std::optional<SphereBvh> Hierarchy;
    std::optional<PrimaryRayGrid> Grid;
    std::optional<LightMaps> Maps;
};

SphereSearch::Parts SphereSearch::BuildParts(const SceneTables& scene,
                                             const std::vector<CulledSphere>& spheres,
                                             int32_t threads) {
    Parts parts;
    // Each task fills only its own member, so no lock is needed. The thread shares are kept at 1
    // or more: 8 threads give the hierarchy 4 and the maps 6, while 1 thread gives both 1.
    InParallel(3, threads, [&](std::size_t part) {
        if (part == 0) parts.Hierarchy.emplace(spheres, std::max(1, threads / 2));
        if (part == 1) parts.Grid.emplace(spheres);
        if (part == 2) parts.Maps.emplace(scene, spheres, std::max(1, threads - 2));
    });
    return parts;
}

SphereSearch::SphereSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                           int32_t threads)
    : SphereSearch(scene, spheres, BuildParts(scene, spheres, threads)) {}

// Dereferencing the optionals needs all three parts filled, as BuildParts leaves them. Scene is
// kept as a reference, so the tables must outlive the search.
SphereSearch::SphereSearch(const SceneTables& scene, const std::vector<CulledSphere>& spheres,
                           Parts&& parts)
    : Scene(scene),
      AlwaysTested(AlwaysTestedObjects(scene)),
      CulledByIndex(::CulledByIndex(scene, spheres)),
      Spheres(std::move(*parts.Hierarchy)),
      PrimaryRays(std::move(*parts.Grid)),
      LightRays(std::move(*parts.Maps)) {}

bool SphereSearch::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                  int32_t& index, int32_t leaving) const {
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
    Search(ray, cullingRay, hit, leaving);
    return hit.Report(point, normal, index);
}

bool SphereSearch::FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point,
                                       int32_t& index) const {
    CullingRay cullingRay;
    if (!PrepareCullingRay(ray, cullingRay)) {
        VECTOR_3D normal;
        // The fallback ignores limit, so it may report a farther hit, which the caller has to
        // allow for.
        return FindNearestHitExhaustive(Scene, ray, point, normal, index);
    }
    NearestHit hit(ray.Origin, limit);
    Search(ray, cullingRay, hit);
    return hit.ReportPoint(point, index);
}

void SphereSearch::TestAlwaysTested(const RAY& ray, NearestHit& hit) const {
    for (const int32_t i : AlwaysTested) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (Scene.Objects[i]->Intersect(ray, p, n)) hit.Offer(i, p, n);
    }
}

void SphereSearch::Search(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                          int32_t leaving) const {
    TestAlwaysTested(ray, hit);
    SearchSpheres(ray, cullingRay, hit, leaving);
}

void SphereSearch::SearchSpheres(const RAY& ray, const CullingRay& cullingRay, NearestHit& hit,
                                 int32_t leaving) const {
    // The order decides who serves a ray: grid, then a light's map, then the hierarchy, the only
    // one given leaving.
    if (PrimaryRays.Serves(ray, hit.SkipsAny())) return PrimaryRays.Search(ray, hit);
    if (const LightRayMap* map = LightRays.MapServing(ray))
        return map->Search(ray, cullingRay, hit);
    Spheres.Search(ray, cullingRay, hit, leaving);
}

std::size_t SphereSearch::MemoryBytes() const {
    // Capacities are counted rather than sizes, since reserved room takes memory too.
    std::size_t bytes = AlwaysTested.capacity() * sizeof(int32_t) +
                        CulledByIndex.capacity() * sizeof(const SPHERE*) + Spheres.MemoryBytes() +
                        PrimaryRays.MemoryBytes();
    return bytes + LightRays.MemoryBytes();
}
