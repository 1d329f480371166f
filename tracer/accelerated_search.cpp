/*
 * Answers nearest-hit and shadow queries by handing each to one of two structures built at
 * construction: a sphere search and a shadow judge that works from it. The constructors delegate
 * in a chain, so the culled spheres are worked out once and serve both structures and the
 * neighbour task. After that the queries are const and only forward, except that the shadow-hit
 * search first derives a distance limit.
 */
#include "tracer/accelerated_search.h"

#include "tracer/fast_truncated_distance.h"

namespace {

// The neighbours depend on the spheres alone, so where there are threads to
// spare they are found on one of their own while the search's structures
// are built; on one thread, when they are asked for.
std::future<SphereNeighbours> NeighboursBeside(const SceneTables& scene,
                                               const std::vector<CulledSphere>& spheres,
                                               int32_t buildThreads) {
    // With buildThreads 1 the work is deferred and runs inside get() on the calling thread; with 2
    // or more it starts at once.
    const auto policy = buildThreads > 1 ? std::launch::async : std::launch::deferred;
    // The task holds references, so scene and spheres must outlive it. They do: the future is
    // consumed, or waited for on destruction, before the constructors' temporary sphere list dies.
    return std::async(policy, [&scene, &spheres] {
        return SphereNeighbours(spheres, std::size_t(scene.ObjectCount()));
    });
}

}  // namespace

AcceleratedSearch::AcceleratedSearch(const SceneTables& scene, int32_t buildThreads)
    : AcceleratedSearch(scene, CulledSpheres(scene), buildThreads) {}

AcceleratedSearch::AcceleratedSearch(const SceneTables& scene,
                                     const std::vector<CulledSphere>& spheres, int32_t buildThreads)
    : AcceleratedSearch(scene, spheres, buildThreads,
                        NeighboursBeside(scene, spheres, buildThreads)) {}

// Spheres must be initialised first, because Shadows is given a reference to it. Calling get()
// only in the second initialiser lets the neighbour task overlap the building of Spheres.
AcceleratedSearch::AcceleratedSearch(const SceneTables& scene,
                                     const std::vector<CulledSphere>& spheres, int32_t buildThreads,
                                     std::future<SphereNeighbours>&& neighbours)
    : Spheres(scene, spheres, buildThreads),
      Shadows(scene, spheres, Spheres, neighbours.get(), buildThreads) {}

bool AcceleratedSearch::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                       int32_t& index) const {
    return Spheres.FindNearestHit(ray, point, normal, index);
}

// A nearest hit more than kWithinZeroReach beyond P cannot be within 0 of P,
// so the search may stop there.
bool AcceleratedSearch::FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P,
                                         VECTOR_3D& H) const {
    int32_t unusedIndex = 0;
    const int64_t toP = FastTruncatedDistance(shadowRay.Origin, P);
    // kUnfitDistance is passed on unchanged, since adding to it would make it an ordinary limit.
    // Otherwise, with toP 1000, the limit is 1001 + kWithinZeroReach, so a hit exactly
    // kWithinZeroReach beyond P stays below it.
    const int64_t limit = toP == kUnfitDistance ? kUnfitDistance : toP + kWithinZeroReach + 1;
    return Spheres.FindNearestHitBelow(shadowRay, limit, H, unusedIndex);
}

Certain<LightReach> AcceleratedSearch::DecideLightReach(const RAY& shadowRay, const VECTOR_3D& P,
                                                        int32_t index) const {
    // The last argument tells the judge that these bounds come from the shadow ray itself; the
    // judgements from the light pass false.
    return Shadows.Decide(ShadowRayBounds(shadowRay, P), P, index, true);
}

Certain<LightReach> AcceleratedSearch::DecideLightReachFromLight(const VECTOR_3D& light,
                                                                 const VECTOR_3D& P,
                                                                 int32_t index) const {
    return DecideLightReachFromLight(ShadowRayBounds::FromLight(light, P), P, index);
}

Certain<LightReach> AcceleratedSearch::DecideLightReachFromLight(const ShadowRayBounds& bounds,
                                                                 const VECTOR_3D& P,
                                                                 int32_t index) const {
    return Shadows.Decide(bounds, P, index, false);
}

bool AcceleratedSearch::SearchesCannotFault(const ShadowRayBounds& bounds) const {
    return Shadows.SearchesCannotFault(bounds);
}

std::size_t AcceleratedSearch::MemoryBytes() const {
    return sizeof(*this) + Spheres.MemoryBytes() + Shadows.MemoryBytes();
}
