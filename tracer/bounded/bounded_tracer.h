#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"
#include "tracer/accelerated_search.h"
#include "tracer/bounded/lights_left_out.h"
#include "tracer/bounded/shading_bounds.h"
#include "tracer/shadows/light_blocks.h"

// Trace with the shading done in double and a bound on its distance from
// Trace's colour; the same searches in the same order. It reads the scene and
// the search, which must outlive it.
class BoundedTracer {
  public:
    // Null where the bounds do not apply to the scene and exponent.
    static std::unique_ptr<const BoundedTracer> For(const SceneTables& scene,
                                                    int32_t specularExponent,
                                                    const AcceleratedSearch& search);

    // False where the bounds do not apply to this ray (then Trace must be asked).
    bool Trace(const RAY& ray, int32_t depth, BoundedColor& color) const;

  private:
    BoundedTracer(const SceneTables& scene, int32_t specularExponent,
                  const AcceleratedSearch& search, std::vector<VECTOR_3D> colorErrors);

    // Trace's loop, and the share of it of light number light of the table.
    // width: how far, per channel, the colour may lie from the loop's beyond
    // the scene's bound, for the lights left out (see LightsLeftOut).
    // leaving: the object whose surface the ray leaves (a reflected ray), or -1.
    bool TraceApproximately(const RAY& ray, int32_t depth, VECTOR_3D& color, VECTOR_3D& width,
                            int32_t leaving = -1) const;
    bool ShadeHit(const VECTOR_3D& P, const VECTOR_3D& N, const VECTOR_3D& V, int32_t k,
                  int32_t depth, VECTOR_3D& color, VECTOR_3D& width) const;
    // The view direction, and whether it lies within 1.01 on every axis, as
    // the light term needs.
    struct ViewDirection {
        VECTOR_3D Unit;
        bool Within = false;
    };
    // bounds: ShadowRayBounds::FromLight's for the light and the point.
    bool AddLightApproximately(int32_t light, const ShadowRayBounds& bounds, const LitPoint& point,
                               const VECTOR_3D& N, const ViewDirection& V, VECTOR_3D& color) const;
    // How far the colour may lie from the loop's beyond the scene's bound.
    VECTOR_3D LeftOutWidth(const LightsLeftOut& leftOut, const VECTOR_3D& reflectionWidth,
                           int32_t depth) const;
    bool Reaches(int32_t light, const ShadowRayBounds& bounds, const LitPoint& point) const;
    // Whether the light reaches the point where the bounds from it left that open.
    bool ReachesOnExactRay(const LIGHT& light, const LitPoint& point, const OpenShadow& open) const;

    static constexpr int32_t kMaxBoundedDepth = 2;
    const SceneTables& Scene;
    int32_t SpecularExponent;
    const AcceleratedSearch& Search;
    std::vector<VECTOR_3D> ColorErrors;  // the colour's bound at each depth it serves
    LightBlocks Lights;                  // where the lights' shadow rays start
    bool PrefetchShadows;                // whether the shadows' reads are started ahead
    std::vector<LightsLeftOut> LeftOut;  // by object index; empty where none are
};
