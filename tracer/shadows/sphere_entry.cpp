#include "tracer/shadows/sphere_entry.h"

#include <algorithm>
#include <cmath>

namespace {

// How far along the ray, at least, an entry lies before P where it shadows P,
// and beyond P where no search needs to look at it (see SphereEntry).
constexpr double kLeastEntryToP = 12.0;
constexpr double kLeastPToEntry = 13.0;

double LargestMagnitude(const VECTOR_3D& v) {
    return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

}  // namespace

// Inline: every shadow ray from a light needs it.
[[gnu::always_inline]] inline void ShadowRayBounds::Prepare(double largest, double toP) {
    const VECTOR_3D& D = Direction;
    constexpr double kUnitLengthTolerance = ClassifySteps::kUnitLengthTolerance;
    if (!WithinMagnitude(D, 1.0)) return;
    DirectionSquared = DoubleDot(D, D);
    if (!(DirectionSquared >= 1.0 - kUnitLengthTolerance &&
          DirectionSquared <= 1.0 + kUnitLengthTolerance)) {
        return;
    }
    ToP = toP;
    LargestMagnitude = largest;
    Usable = true;
}

// The largest magnitude only within the bounds: a comparison with NaN would raise a flag.
EntryPoint EntryPoint::Of(const VECTOR_3D& position) {
    EntryPoint point;
    point.Position = position;
    point.Within = WithinMagnitude(position, kMaxEntryMagnitude);
    if (point.Within) point.Largest = std::max(1.0, LargestMagnitude(position));
    return point;
}

ShadowRayBounds::ShadowRayBounds(const RAY& shadowRay, const VECTOR_3D& P)
    : Origin(shadowRay.Origin), Direction(shadowRay.Direction) {
    const EntryPoint origin = EntryPoint::Of(Origin), point = EntryPoint::Of(P);
    if (origin.Within && point.Within) {
        const VECTOR_3D toP{Origin.x - P.x, Origin.y - P.y, Origin.z - P.z};
        Prepare(std::max(origin.Largest, point.Largest), std::sqrt(DoubleDot(toP, toP)));
    }
}

ShadowRayBounds ShadowRayBounds::FromLight(const VECTOR_3D& light, const VECTOR_3D& P) {
    return FromLight(EntryPoint::Of(light), EntryPoint::Of(P));
}

ShadowRayBounds ShadowRayBounds::FromLight(const EntryPoint& light, const EntryPoint& P) {
    ShadowRayBounds bounds;
    bounds.Origin = light.Position;
    if (!light.Within || !P.Within) return bounds;
    const VECTOR_3D& p = P.Position;
    const VECTOR_3D& s = light.Position;
    const VECTOR_3D d{p.x - s.x, p.y - s.y, p.z - s.z};
    const double length = std::sqrt(DoubleDot(d, d));
    if (!(length >= 1.0)) return bounds;  // nothing to judge so near the light
    const double inverseLength = 1.0 / length;
    bounds.Direction = {d.x * inverseLength, d.y * inverseLength, d.z * inverseLength};
    bounds.Prepare(std::max(light.Largest, P.Largest), length);
    return bounds;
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
Certain<SphereEntry> ShadowRayBounds::Classify(const SPHERE& sphere) const {
    return Classify(EntrySphere::Of(sphere));
}

Certain<SphereEntry> ShadowRayBounds::Classify(const EntrySphere& sphere) const {
    constexpr double kDiscriminantBound = ClassifySteps::kDiscriminantBound;
    constexpr double kEntryBound = Roundoffs(0x1p32);  // 2^-21
    constexpr double kLeastEntryOffP = 2.0;            // 2 / sqrt(3) on some axis
    constexpr double kMostEntryOffP = 0.5;  // on an axis, a unit direction component at most
    if (!Usable || !(sphere.Largest <= kMaxEntryMagnitude)) return kNotCertain;
    const VECTOR_3D& C = sphere.Center;
    const VECTOR_3D& S = Origin;
    const VECTOR_3D& D = Direction;
    const double M = std::max(LargestMagnitude, sphere.Largest);
    const double discError = M * M * kDiscriminantBound;
    const VECTOR_3D l{S.x - C.x, S.y - C.y, S.z - C.z};
    const double b = DoubleDot(l, D);
    const double c = DoubleDot(l, l) - sphere.RadiusSquared;
    const double disc = b * b - DirectionSquared * c;
    if (!(disc >= 4.0 * discError)) return kNotCertain;
    if (EnteredNearP(b, disc)) return SphereEntry::AtP;
    const double entry = -b - std::sqrt(disc);
    const double entryError = M * kEntryBound;
    if (!(entry - entryError >= 1.0)) return kNotCertain;  // the test takes the entry

    const double before = ToP - entry - entryError, beyond = entry - entryError - ToP;
    if (before >= kLeastEntryToP) return SphereEntry::WellBeforeP;
    if (beyond >= kLeastPToEntry) return SphereEntry::WellBeyondP;
    const Certain<SphereEntry> slanted = AlongTheSlant(before, beyond);
    if (slanted.IsCertain()) return slanted;
    if (before >= kLeastEntryOffP) return SphereEntry::BeforeP;
    if (std::fabs(ToP - entry) + entryError <= kMostEntryOffP) return SphereEntry::AtP;
    return kNotCertain;
}

// The entry's truncated distance from the origin differs from P's by at least
// its distance along the ray from P times the taxicab length of the unit
// direction, less 3 for the truncations: a slanting ray covers more than one
// unit of taxicab distance per unit of its length (up to sqrt(3)), so the
// bounds of 12 before and 13 beyond P hold at a shorter distance along it.
// The direction's taxicab length is taken 2^-40 short, far more than its
// rounding and its distance from the exact direction's (2^-49 on an axis);
// the product's own rounding lies far within the 3 units the bounds keep
// beside the truncations. Asked only where the distances along the ray
// could reach that far on the steepest slant.
Certain<SphereEntry> ShadowRayBounds::AlongTheSlant(double before, double beyond) const {
    constexpr double kSteepestSlant = 1.7320508075688774;  // above sqrt(3)
    if (!(before * kSteepestSlant >= kLeastEntryToP || beyond * kSteepestSlant >= kLeastPToEntry)) {
        return kNotCertain;
    }
    const double slant = TaxicabNorm(Direction) * (1.0 - 0x1p-40);
    if (before * slant >= kLeastEntryToP) return SphereEntry::WellBeforeP;
    if (beyond * slant >= kLeastPToEntry) return SphereEntry::WellBeyondP;
    return kNotCertain;
}

// The near side of P's own sphere, as most shadow rays find it, without the
// square root: where (Y - 1/4)^2 <= disc <= (Y + 1/4)^2 for Y = -(ToP + b)
// >= 1/4, worked out in double, sqrt(disc) lies within 1/4 of Y up to the
// rounding of Y, of the squares and of the entry (below M 2^-45, M <= 2^16),
// so the entry -b - sqrt(disc) lies within 1/4 + 2^-29 of ToP. With ToP at
// least 3/2 and the entry bound at most 2^-5, Classify's own steps then find
// the test taking the entry, none of the other cases and AtP: the same answer.
bool ShadowRayBounds::EnteredNearP(double b, double disc) const {
    constexpr double kWindow = ClassifySteps::kNearPWindow;
    const double Y = -(ToP + b);
    if (!(ToP >= ClassifySteps::kNearPLeastToP && Y >= kWindow)) return false;
    const double low = Y - kWindow, high = Y + kWindow;
    return disc >= low * low && disc <= high * high;
}

Certain<SphereEntry> ClassifySphereEntry(const SPHERE& sphere, const RAY& shadowRay,
                                         const VECTOR_3D& P) {
    return ShadowRayBounds(shadowRay, P).Classify(sphere);
}
