#pragma once

#include <cstdint>

#include "tracer/rounding.h"
#include "tracer/search/culling_bounds.h"

// Whether a culled sphere that LineMayHit let through may still report a hit
// that a search whose best truncated distance is best would take; false only
// where it certainly cannot, so its exact test can be skipped.
//
// A hit the exact test reports lies at a parameter t >= 0 whose real point
// O + t D is within the radius and the rounding of the test (about
// sqrt(5 u) (|L| + R), L = O - C, see culling_bounds.h) of the centre C. The
// grown reach rho = reach + the ray's margin exceeds that by more than
// 0.9e-6 (|L|_1 + R) + 1e-6. The hit's truncated distance lies above
// t |D|_1 (1 - kRelativeSlack) - DistanceSlack (the hierarchy's
// LeastTruncatedDistances), so above best once t > T = (best + DistanceSlack) /
// (|D|_1 (1 - kRelativeSlack)): such a hit is not taken, not even on a tie.
// Where the segment t in [0, T] stays farther than rho from C, the test can go.
//
// The segment's least distance from C is |L + t D| at the vertex t = -b / a
// (b = L.D, a = D.D) clamped to [0, T]. LineMayHit passed, so only the clamped
// ends can lie beyond rho: b >= 0, the centre lies behind and the least
// distance is |L|; -b >= T a, it lies beyond T and the least distance is
// |L + T D|. In double, T is worked out with 1 - 2 kRelativeSlack, far above
// its five roundings, so it exceeds the real T. L, b and T a are each off by
// at most 4 u (|L|_1 |D|_1 + T a), so a case taken on the wrong side of its
// vertex is off by at most that over a in t, which lowers the least distance
// by a second-order 7 u (|L|_1 + T |D|_1); L + T D is off by 2 u (|L|_1 +
// T |D|_1) and its rounded square by 3 u relatively. The T |D|_1 share of all
// this lies far below kRelativeSlack T |D|_1, added to rho; the |L|_1 share
// and the 2 u rho of squaring lie far below rho's own margin.
//
// No step overflows: the ray's prepared values and the culled spheres keep
// every square below 1e230 (|D|_1 >= 1e-30 as D.D >= 1e-60, best and the
// slack below 1e52, so T |D_i| < 1e112). Underflow costs at most
// kUnderflowLoss a step, far below the absolute margin 1e-6.
// T, beyond which no hit is taken, as worked out in double.
inline double BeatingLimit(const CullingRay& ray, int64_t best) {
    return (double(best) + ray.DistanceSlack) /
           (ray.DirectionTaxicabNorm * (1.0 - 2.0 * kRelativeSlack));
}
inline bool MayBeatBest(const double (&center)[3], double reach, const CullingRay& ray,
                        int64_t best) {
    const double lx = ray.Origin[0] - center[0];
    const double ly = ray.Origin[1] - center[1];
    const double lz = ray.Origin[2] - center[2];
    const double* d = ray.Direction;
    const double b = lx * d[0] + ly * d[1] + lz * d[2];
    const double rho = reach + ray.Margin;
    if (b >= 0.0) return !(lx * lx + ly * ly + lz * lz > rho * rho);
    const double limit = BeatingLimit(ray, best);
    if (-b < limit * ray.DirectionSquared) return true;
    const double qx = lx + limit * d[0], qy = ly + limit * d[1], qz = lz + limit * d[2];
    const double allowed = rho + kRelativeSlack * limit * ray.DirectionTaxicabNorm;
    return !(qx * qx + qy * qy + qz * qz > allowed * allowed);
}

// Whether the exact test of a culled sphere of this centre and radius
// certainly reports no hit for the ray, as for a reflected ray at the sphere
// it leaves: the origin lies outside the sphere and the centre behind it.
//
// SPHERE::IntersectPoint works out b = L.D, c = L.L - R^2 and a = D.D from
// L = O - C, each in Extended and rounded to double; here the same in double.
// Both round L to within u of O - C on each axis and take a few more roundings,
// so the two b lie within 6 u |L|_1 |D|_1 of each other, the two c within
// 10 u (|L|_1^2 + R^2), the two D.D within 5 u D.D: the slack of 32 u times those
// (and kUnderflowLoss) puts the test's b within [bLow, bHigh] and its c above
// cLow. (The slack is tight, as the c of a reflected ray is only about
// 2e-6 R times the cosine at which it leaves.) With b > 0, c > 0
// and a c >= 2^-40 b^2 the discriminant b^2 - a c, rounded three times at most
// 2^-53 relatively, lies below b^2 (1 - 2^-41): its rounded square root lies
// below b, so the far parameter (s - b) / a is negative, and as b / a lies far
// above 2^-978 its rounding is not -0. No hit is reported (nor any flag
// raised: a culled sphere's test raises none). In double every product stays
// below 1e240 for culled spheres and prepared rays.
constexpr double kLeavingSlack = Roundoffs(32);
inline bool LeavesSphere(const double (&center)[3], double radius, const CullingRay& ray) {
    const double lx = ray.Origin[0] - center[0];
    const double ly = ray.Origin[1] - center[1];
    const double lz = ray.Origin[2] - center[2];
    const double* d = ray.Direction;
    const double b = lx * d[0] + ly * d[1] + lz * d[2];
    const double lengths = std::fabs(lx) + std::fabs(ly) + std::fabs(lz);
    const double bSlack = kLeavingSlack * lengths * ray.DirectionTaxicabNorm + kUnderflowLoss;
    const double bLow = b - bSlack;
    if (!(bLow > 1e-250 * ray.DirectionSquared)) return false;
    const double c = (lx * lx + ly * ly + lz * lz) - radius * radius;
    const double cLow = c - kLeavingSlack * (lengths * lengths + radius * radius) - kUnderflowLoss;
    if (!(cLow > 0.0)) return false;
    const double bHigh = b + bSlack;
    const double aLow = ray.DirectionSquared * (1.0 - kLeavingSlack);
    return aLow * cLow >= 0x1p-39 * bHigh * bHigh;
}
