#pragma once

#include <cmath>
#include <cstdint>

#include "geometry/ray.h"
#include "objects/sphere.h"
#include "tracer/rounding.h"

// Where a sphere's hit test can be skipped without changing the search.
//
// Rounding lets SPHERE::Intersect report a hit for a ray that passes near, not
// through, the sphere: near tangency the rounding of b, c and the discriminant
// moves the line's distance from the centre by up to about
// sqrt(5 u) (|O - C| + |R|), u = 2^-53, and its hit point lies that close to the
// sphere too. Culling boxes grow by kRelativeMargin times that scale, far above
// the need, plus an absolute margin for underflow, so a ray that misses a box
// cannot make its sphere report a hit.
constexpr double kRelativeMargin = 1e-6;
constexpr double kAbsoluteMargin = 1e-6;

// Below these magnitudes no step of a sphere's hit test can overflow, divide by
// zero or form 0 / 0 for a well-conditioned ray, so skipping the test never
// hides a floating-point fault. Spheres beyond them are tested by every search.
constexpr double kMaxCulledMagnitude = 1e60;  // centre components and radius
constexpr double kMinCulledRadius = 1e-100;   // (p - C) / R stays finite

// Rays beyond these are searched exhaustively, which is rare and always exact.
constexpr double kMaxRayOrigin = 1e60;
constexpr double kMaxDirectionComponent = 1e29;
constexpr double kMinDirectionComponent = 1e-200;  // 0 exactly is fine: no inverse needed
constexpr double kMinDirectionSquared = 1e-60;     // keeps t = (s - b) / a finite

enum class SphereCulling {
    NeverHit,  // radius 0: its test returns before any arithmetic
    Culled,    // tested only where the ray meets its box
    AlwaysTested,
};

SphereCulling ClassifySphere(const SPHERE& sphere);

// The box half-extent of a culled sphere before the ray's own share of the
// margin (kRelativeMargin times the origin's taxicab norm) is added.
double SphereBoxHalfExtent(const SPHERE& sphere);

// A ray's share of every box's margin, from its origin.
inline double RayMargin(const VECTOR_3D& origin) {
    return kRelativeMargin * TaxicabNorm(origin);
}

// A ray prepared for box tests; only made for well-conditioned rays.
struct CullingRay {
    // The origin moved by the ray's share of every box's margin: testing it
    // against a box is testing the origin against the box grown by that share.
    double OriginPlusMargin[3];
    double OriginMinusMargin[3];
    double Origin[3];
    double Direction[3];
    double DirectionSquared;  // D.D in double
    double Margin;            // the ray's share of every box's margin
    double InverseDirection[3];
    bool Parallel[3];  // direction component exactly 0
    double DirectionTaxicabNorm;
    // 3 for the truncation, 1 more, and the rounding of the hit point relative
    // to the origin: kRelativeSlack times its taxicab norm.
    double DistanceSlack;
};

// False when the ray is outside the range in which culling is proven safe.
// Leaves the box-test fields to PrepareBoxTests: most searches need none.
bool PrepareCullingRay(const RAY& ray, CullingRay& out);

// Fills InverseDirection and Parallel of a prepared ray.
void PrepareBoxTests(CullingRay& ray);

// Fills only what LineMayHit reads, as PrepareCullingRay does, with no check
// of the ray: for rays whose line tests are known to be safe.
// Inline: the shadow judge prepares one for nearly every shadow ray.
inline void PrepareLineTest(const RAY& ray, CullingRay& out) {
    const VECTOR_3D& S = ray.Origin;
    const VECTOR_3D& D = ray.Direction;
    out.Origin[0] = S.x, out.Origin[1] = S.y, out.Origin[2] = S.z;
    out.Direction[0] = D.x, out.Direction[1] = D.y, out.Direction[2] = D.z;
    out.DirectionSquared = DoubleDot(D, D);
    out.Margin = RayMargin(S);
}

// Whether the ray's line passes within reach (grown by the ray's margin) of the
// centre: |(C - O) x D|^2 <= reach^2 |D|^2. The rounding of these few products
// is far below the margins, so a sphere whose box half extent is reach and that
// fails cannot report a hit.
inline bool LineMayHit(const double (&center)[3], double reach, const CullingRay& ray) {
    const double lx = center[0] - ray.Origin[0];
    const double ly = center[1] - ray.Origin[1];
    const double lz = center[2] - ray.Origin[2];
    const double* d = ray.Direction;
    const double cx = ly * d[2] - lz * d[1];
    const double cy = lz * d[0] - lx * d[2];
    const double cz = lx * d[1] - ly * d[0];
    const double grown = reach + ray.Margin;
    return cx * cx + cy * cy + cz * cz <= grown * grown * ray.DirectionSquared;
}
