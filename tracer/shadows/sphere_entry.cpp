#include "tracer/shadows/sphere_entry.h"

#include <algorithm>
#include <cmath>

#include "tracer/search/culling_bounds.h"

namespace {

double LargestMagnitude(const VECTOR_3D& v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

}  // namespace

ShadowRayBounds::ShadowRayBounds(const RAY& shadowRay, const VECTOR_3D& P)
    : Origin(shadowRay.Origin), Direction(shadowRay.Direction) {
    if (WithinMagnitude(Origin, kMaxEntryMagnitude) && WithinMagnitude(P, kMaxEntryMagnitude)) {
        Prepare(P);
    }
}

ShadowRayBounds ShadowRayBounds::FromLight(const VECTOR_3D& light, const VECTOR_3D& P) {
    ShadowRayBounds bounds;
    bounds.Origin = light;
    if (!WithinMagnitude(light, kMaxEntryMagnitude) || !WithinMagnitude(P, kMaxEntryMagnitude)) {
        return bounds;
    }
    const double dx = P.x - light.x, dy = P.y - light.y, dz = P.z - light.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length >= 1.0)) return bounds;  // nothing to judge so near the light
    const double inverseLength = 1.0 / length;
    bounds.Direction = {dx * inverseLength, dy * inverseLength, dz * inverseLength};
    bounds.Prepare(P, length);
    return bounds;
}

void ShadowRayBounds::Prepare(const VECTOR_3D& P) {
    const double px = Origin.x - P.x, py = Origin.y - P.y, pz = Origin.z - P.z;
    Prepare(P, std::sqrt(px * px + py * py + pz * pz));
}

void ShadowRayBounds::Prepare(const VECTOR_3D& P, double toP) {
    const VECTOR_3D& S = Origin;
    const VECTOR_3D& D = Direction;
    if (!WithinMagnitude(D, 1.0)) return;
    DirectionSquared = D.x * D.x + D.y * D.y + D.z * D.z;
    if (!(DirectionSquared >= 1.0 - 0x1p-40 && DirectionSquared <= 1.0 + 0x1p-40)) return;
    ToP = toP;
    LargestMagnitude = std::max({1.0, ::LargestMagnitude(S), ::LargestMagnitude(P)});
    Usable = true;
}

// With every coordinate and the radius below M, b stays below 4 M and c and
// b^2 below 16 M^2; the double values of b and the discriminant differ from
// the hit test's (rounded to double at each step from Extended) by less than
// M 2^-47 and M^2 2^-43, and by less than M 2^-46 and 3 M^2 2^-43 where the
// direction is off by up to 2^-49 on an axis. The bound below takes M^2 2^-40
// for the discriminant; where that is at least 4 times it, the square root
// differs by less than 3 M 2^-24. With a within 2^-40 of 1 the test's
// division by a moves the entry by less than M 2^-37. The entry bound M 2^-21
// covers these, the rounding of t D and of the hit point, and the distance to
// P and its direction, and stays below 2^-5 for the coordinates accepted.
SphereEntry ShadowRayBounds::Classify(const SPHERE& sphere) const {
    constexpr double kLeastEntryToP = 12.0;
    constexpr double kLeastEntryOffP = 2.0;  // 2 / sqrt(3) on some axis
    constexpr double kLeastPToEntry = 13.0;
    constexpr double kMostEntryOffP = 0.5;  // on an axis, a unit direction component at most
    const VECTOR_3D& C = sphere.GetCenter();
    const double r = sphere.GetRadius();
    if (!Usable || !WithinMagnitude(C, kMaxEntryMagnitude) ||
        !WithinMagnitude(r, kMaxEntryMagnitude)) {
        return SphereEntry::Uncertain;
    }
    const VECTOR_3D& S = Origin;
    const VECTOR_3D& D = Direction;
    const double M = std::max({LargestMagnitude, ::LargestMagnitude(C), std::fabs(r)});
    const double discError = M * M * 0x1p-40;
    const double lx = S.x - C.x, ly = S.y - C.y, lz = S.z - C.z;
    const double b = lx * D.x + ly * D.y + lz * D.z;
    const double c = (lx * lx + ly * ly + lz * lz) - r * r;
    const double disc = b * b - DirectionSquared * c;
    if (!(disc >= 4.0 * discError)) return SphereEntry::Uncertain;
    const double entry = -b - std::sqrt(disc);
    const double entryError = M * 0x1p-21;
    if (!(entry - entryError >= 1.0)) return SphereEntry::Uncertain;  // the test takes the entry

    if (ToP - entry - entryError >= kLeastEntryToP) return SphereEntry::WellBeforeP;
    if (ToP - entry - entryError >= kLeastEntryOffP) return SphereEntry::BeforeP;
    if (entry - entryError - ToP >= kLeastPToEntry) return SphereEntry::WellBeyondP;
    if (std::fabs(ToP - entry) + entryError <= kMostEntryOffP) return SphereEntry::AtP;
    return SphereEntry::Uncertain;
}

SphereEntry ClassifySphereEntry(const SPHERE& sphere, const RAY& shadowRay, const VECTOR_3D& P) {
    return ShadowRayBounds(shadowRay, P).Classify(sphere);
}
