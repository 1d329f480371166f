/*
 * Answers each query with one linear walk over the object table, so cost grows with the object
 * count. Both class methods delegate to that walk, and no state is kept between rays.
 */
#include "tracer/exhaustive_search.h"

#include "tracer/search_counters.h"
#include "tracer/truncated_distance.h"

bool FindNearestHitExhaustive(const SceneTables& scene, const RAY& ray, VECTOR_3D& point,
                              VECTOR_3D& normal, int32_t& index) {
    point = kFarPoint;
    bool found = false;
    for (int32_t i = 0; i < scene.ObjectCount(); ++i) {
        VECTOR_3D p, n;
        CountObjectTest();
        if (!scene.Objects[i]->Intersect(ray, p, n)) continue;
        // The strict comparison starts against the far point and keeps the earlier object on a
        // tie: truncated distances 7, 5, 5 leave index 1.
        if (TruncatedDistance(ray.Origin, p) < TruncatedDistance(ray.Origin, point)) {
            point = p;
            normal = n;
            index = i;
            found = true;
        }
    }
    return found;
}

bool ExhaustiveSearch::FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                                      int32_t& index) const {
    return FindNearestHitExhaustive(Scene, ray, point, normal, index);
}

bool ExhaustiveSearch::FindShadowingHit(const RAY& shadowRay, const VECTOR_3D&,
                                        VECTOR_3D& H) const {
    // P is ignored, so the hit may lie beyond it.
    VECTOR_3D unusedNormal;
    int32_t unusedIndex = 0;
    return FindNearestHitExhaustive(Scene, shadowRay, H, unusedNormal, unusedIndex);
}
