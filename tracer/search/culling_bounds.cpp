/*
 * Sorts out which spheres and rays culling may handle and works out the margins its tests use.
 * PrepareBoxTests reads the Direction that PrepareCullingRay fills, so it must run after it.
 */
#include "tracer/search/culling_bounds.h"

#include <cmath>

SphereCulling ClassifySphere(const SPHERE& sphere) {
    const double radius = sphere.GetRadius();
    if (radius == 0.0) return SphereCulling::NeverHit;
    // A NaN fails these quiet comparisons, so such a sphere stays AlwaysTested.
    const bool culled = WithinMagnitude(sphere.GetCenter(), kMaxCulledMagnitude) &&
                        WithinMagnitude(radius, kMaxCulledMagnitude) &&
                        std::isgreaterequal(std::fabs(radius), kMinCulledRadius);
    return culled ? SphereCulling::Culled : SphereCulling::AlwaysTested;
}

double SphereBoxHalfExtent(const SPHERE& sphere) {
    const double radius = std::fabs(sphere.GetRadius());
    // Centre (100, 0, -200) and radius 50 give 50 + 1e-6 * 350 + 1e-6 = 50.000351.
    return radius + kRelativeMargin * (TaxicabNorm(sphere.GetCenter()) + radius) + kAbsoluteMargin;
}

bool PrepareCullingRay(const RAY& ray, CullingRay& out) {
    if (!WithinMagnitude(ray.Origin, kMaxRayOrigin)) return false;
    if (!WithinMagnitude(ray.Direction, kMaxDirectionComponent)) return false;
    // The component limit above keeps D.D below about 3e58; a zero direction fails here.
    if (!std::isgreaterequal(double(Dot(ray.Direction, ray.Direction)), kMinDirectionSquared)) {
        return false;
    }
    PrepareLineTest(ray, out);
    for (int axis = 0; axis < 3; ++axis) {
        const double d = out.Direction[axis];
        // By now out is partly filled, so a caller must not use it after false.
        if (d != 0.0 && std::fabs(d) < kMinDirectionComponent) return false;
        out.OriginPlusMargin[axis] = out.Origin[axis] + out.Margin;
        out.OriginMinusMargin[axis] = out.Origin[axis] - out.Margin;
    }
    out.DirectionTaxicabNorm = TaxicabNorm(ray.Direction);
    out.DistanceSlack = 4.0 + kRelativeSlack * TaxicabNorm(ray.Origin);
    return true;
}

void PrepareBoxTests(CullingRay& ray) {
    for (int axis = 0; axis < 3; ++axis) {
        const double d = ray.Direction[axis];
        ray.Parallel[axis] = d == 0.0;
        // Dividing by zero would raise a floating-point flag, so Parallel marks the axis and the
        // inverse stays 0.
        ray.InverseDirection[axis] = d == 0.0 ? 0.0 : 1.0 / d;
    }
}
