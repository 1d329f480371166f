#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"

// The colour of the ray that hits nothing.
constexpr VECTOR_3D kBackgroundColor{0.3, 0.3, 0.3};
// 1e-6 as a single-precision value: the shadow tolerance and the offset that
// lifts a reflected ray off its surface.
constexpr float kEpsilon = 1e-6f;
// Where every nearest-hit search starts: a hit must be nearer than this.
constexpr VECTOR_3D kFarPoint{double(1e6f), double(1e6f), double(1e6f)};

// The nearest hit over all objects in table order, by truncated distance from
// the ray's origin; the lower index wins a tie. On a miss point holds the far
// point and normal and index are untouched.
bool FindNearestHitExhaustive(const SceneTables& scene, const RAY& ray, VECTOR_3D& point,
                              VECTOR_3D& normal, int32_t& index);

class HitAccelerator;
struct BoundedColor;

// How a Tracer finds the nearest hit and traces reflections; all give the same
// pictures.
enum class HitSearch {
    Accelerated,  // a hierarchy over the spheres, built when the Tracer is made
    Exhaustive,   // every object in table order
    // Every object in table order, and the reflection traced anew for every
    // light, as the light loop is written: the baseline the others are measured by.
    Reference,
};

// Traces rays through one scene; it only reads the scene, which must outlive it.
class Tracer {
public:
    Tracer(const SceneTables& scene, int32_t specularExponent,
           HitSearch search = HitSearch::Accelerated);
    ~Tracer();

    bool FindNearestHit(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                        int32_t& index) const;

    // Ambient light, every unshadowed light's term, the object's colour as a
    // filter and, while depth > 0, one weighted mirror reflection per light.
    VECTOR_3D Trace(const RAY& ray, int32_t depth) const;

    // Trace with the shading done in double and a bound on its distance from
    // Trace's colour; the same searches in the same order. False where the
    // bounds do not apply (then Trace must be asked), always for the reference
    // and exhaustive searches, which stay the plain light loop.
    bool TraceBounded(const RAY& ray, int32_t depth, BoundedColor& color) const;

private:
    // P is a hit on object index.
    bool LightReaches(const LIGHT& light, const VECTOR_3D& L, const VECTOR_3D& P,
                      int32_t index) const;
    // The nearest hit of the shadow ray towards P where it could lie within 0
    // of P; false also where it could not.
    bool FindShadowingHit(const RAY& shadowRay, const VECTOR_3D& P, VECTOR_3D& H) const;
    // TraceBounded's loop, and one light's share of it for a hit on object k.
    bool TraceApproximately(const RAY& ray, int32_t depth, VECTOR_3D& color) const;
    bool AddLightApproximately(const LIGHT& light, const VECTOR_3D& P, const VECTOR_3D& N,
                               const VECTOR_3D& V, int32_t k, VECTOR_3D& color) const;

    const SceneTables& Scene;
    int32_t SpecularExponent;
    bool ReflectionPerLight;  // trace the reflected colour anew in every light iteration
    std::unique_ptr<const HitAccelerator> Accelerator;  // null for the exhaustive searches
    // For TraceBounded: the colour's bound at each depth it serves, where it applies.
    static constexpr int32_t kMaxBoundedDepth = 2;
    bool BoundedShading = false;
    std::vector<VECTOR_3D> ColorErrors;
};
