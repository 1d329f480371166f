#include "tracer/hit_accelerator.h"

#include <typeinfo>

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

}  // namespace

HitAccelerator::HitAccelerator(const SceneTables& scene)
    : HitAccelerator(scene, CulledSpheres(scene)) {}

HitAccelerator::HitAccelerator(const SceneTables& scene, const std::vector<CulledSphere>& spheres)
    : Scene(scene), AlwaysTested(AlwaysTestedObjects(scene)), Spheres(spheres),
      PrimaryRays(spheres) {}

bool HitAccelerator::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                    int32_t& index) const {
    return FindNearestHitBelow(ray, kUnfitDistance, point, normal, index);
}

bool HitAccelerator::FindNearestHitBelow(const RAY& ray, int64_t limit, VECTOR_3D& point,
                                         VECTOR_3D& normal, int32_t& index) const {
    CullingRay cullingRay;
    if (!PrepareCullingRay(ray, cullingRay)) {
        return FindNearestHitExhaustive(Scene, ray, point, normal, index);
    }
    NearestHit hit(ray.Origin, limit);
    for (const int32_t i : AlwaysTested) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (Scene.Objects[i]->Intersect(ray, p, n)) hit.Offer(i, p, n);
    }
    if (PrimaryRays.Serves(ray, cullingRay)) {
        PrimaryRays.Search(ray, hit);
    } else {
        Spheres.Search(ray, cullingRay, hit);
    }
    return hit.Report(point, normal, index);
}

std::size_t HitAccelerator::MemoryBytes() const {
    return sizeof(*this) + AlwaysTested.capacity() * sizeof(int32_t) + Spheres.MemoryBytes() +
           PrimaryRays.MemoryBytes();
}
