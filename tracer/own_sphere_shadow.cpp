#include "tracer/own_sphere_shadow.h"

#include <cmath>

namespace {

// Quiet comparisons: a NaN must not raise a flag the search would not.
bool Within(double value, double limit) { return std::islessequal(std::fabs(value), limit); }

bool Within(const VECTOR_3D& v, double limit) {
    return Within(v.x, limit) && Within(v.y, limit) && Within(v.z, limit);
}

}  // namespace

// With coordinates and radius below 2^20, b stays below 2^22 and c and b^2
// below 2^44: the double values of b, c and the discriminant differ from the
// hit test's by less than 0.1 in all, so with a discriminant of at least 64
// the square root differs by less than 0.01, and so does the entry distance.
// The 12 units asked for leave far more than that.
bool ShadowedByOwnSphere(const SPHERE& sphere, const RAY& shadowRay, const VECTOR_3D& P) {
    constexpr double kLeastDiscriminant = 64.0;
    constexpr double kLeastEntry = 1.0;      // the origin lies well outside the sphere
    constexpr double kLeastEntryToP = 12.0;  // 6 for the truncations, the rest for rounding
    const VECTOR_3D& S = shadowRay.Origin;
    const VECTOR_3D& D = shadowRay.Direction;
    const VECTOR_3D& C = sphere.GetCenter();
    const double r = sphere.GetRadius();
    if (!Within(S, kMaxOwnShadowMagnitude) || !Within(P, kMaxOwnShadowMagnitude) ||
        !Within(C, kMaxOwnShadowMagnitude) || !Within(r, kMaxOwnShadowMagnitude) ||
        !Within(D, 1.0)) {
        return false;
    }
    const double a = D.x * D.x + D.y * D.y + D.z * D.z;
    if (!(a >= 0.999 && a <= 1.001)) return false;  // a unit direction

    const double lx = S.x - C.x, ly = S.y - C.y, lz = S.z - C.z;
    const double b = lx * D.x + ly * D.y + lz * D.z;
    const double c = (lx * lx + ly * ly + lz * lz) - r * r;
    const double disc = b * b - a * c;
    if (!(disc >= kLeastDiscriminant)) return false;
    const double entry = (-b - std::sqrt(disc)) / a;
    if (!(entry >= kLeastEntry)) return false;

    const double px = S.x - P.x, py = S.y - P.y, pz = S.z - P.z;
    const double toP = std::sqrt(px * px + py * py + pz * pz);
    return toP - entry >= kLeastEntryToP;
}
