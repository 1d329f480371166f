#pragma once

#include <cstdint>
#include <memory>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"

class NearestHitSearch;
class BoundedTracer;
struct BoundedColor;

// How a Tracer finds the nearest hit and traces reflections; all give the same
// pictures.
enum class HitSearch {
    Accelerated,  // structures over the spheres, built when the Tracer is made
    Exhaustive,   // every object in table order
    // Every object in table order, and the reflection traced anew for every
    // light, as the light loop is written: the baseline the others are measured by.
    Reference,
};

// Traces rays through one scene; it only reads the scene, which must outlive it.
class Tracer {
  public:
    // The search structures are built on up to buildThreads threads; they,
    // and so every colour, are the same for any number.
    Tracer(const SceneTables& scene, int32_t specularExponent,
           HitSearch search = HitSearch::Accelerated, int32_t buildThreads = 1);
    ~Tracer();

    const SceneTables& TracedScene() const { return Scene; }
    int32_t Exponent() const { return SpecularExponent; }

    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal, int32_t& index) const;

    // Ambient light, every unshadowed light's term, the object's colour as a
    // filter and, while depth > 0, one weighted mirror reflection per light.
    VECTOR_3D Trace(const RAY& ray, int32_t depth) const;

    // Trace with the shading done in double and a bound on its distance from
    // Trace's colour; the same searches in the same order. False where the
    // bounds do not apply (then Trace must be asked), always for the reference
    // and exhaustive searches, which stay the plain light loop.
    bool TraceBounded(const RAY& ray, int32_t depth, BoundedColor& color) const;

  private:
    // Whether light reaches P, a hit on object k with normal N seen along V,
    // and then the term it adds.
    bool LightAdds(const LIGHT& light, const VECTOR_3D& P, const VECTOR_3D& N, const VECTOR_3D& V,
                   int32_t k, VECTOR_3D& term) const;

    const SceneTables& Scene;
    int32_t SpecularExponent;
    bool ReflectionPerLight;  // trace the reflected colour anew in every light iteration
    std::unique_ptr<const NearestHitSearch> Search;
    std::unique_ptr<const BoundedTracer> Bounded;  // null where the bounds do not apply
};
