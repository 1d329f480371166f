#pragma once

#include <cstdint>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"
#include "tracer/hit_search.h"

// The nearest hit over all objects in table order, by truncated distance from
// the ray's origin; the lower index wins a tie. On a miss point holds the far
// point and normal and index are untouched.
bool FindNearestHitExhaustive(const SceneTables& scene, const RAY& ray, VECTOR_3D& point,
                              VECTOR_3D& normal, int32_t& index);

// Every object tested for every ray, and no shadow decided early: the
// baseline every other search is measured by.
class ExhaustiveSearch : public NearestHitSearch {
  public:
    explicit ExhaustiveSearch(const SceneTables& scene) : Scene(scene) {}

    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                        int32_t& index) const override;
    bool FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P, VECTOR_3D& H) const override;
    Certain<LightReach> DecideLightReach(const RAY&, const VECTOR_3D&, int32_t) const override {
        return kNotCertain;
    }
    Certain<LightReach> DecideLightReachFromLight(const VECTOR_3D&, const VECTOR_3D&,
                                                  int32_t) const override {
        return kNotCertain;
    }
    Certain<LightReach> DecideLightReachFromLight(const ShadowRayBounds&, const VECTOR_3D&,
                                                  int32_t) const override {
        return kNotCertain;
    }
    bool SearchesCannotFault(const ShadowRayBounds&) const override { return false; }

  private:
    const SceneTables& Scene;
};
