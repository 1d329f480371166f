#pragma once

#include <algorithm>
#include <cmath>

#include "geometry/ray.h"
#include "objects/sphere.h"
#include "tracer/rounding.h"

// Where a shadow ray towards P enters a sphere, as far as double arithmetic
// with bounds on its rounding can tell; the hit test itself is not run.
enum class SphereEntry {
    // The test would report an entry at least 12 units before P. Its truncated
    // distance from the light is then more than 6 below P's (the truncation
    // costs at most 3, the taxicab length of the direction is at least 1), and
    // the nearest hit lies no farther: a hit within 0 of P lies no more than 6
    // nearer than P, so the light cannot reach P. So a sphere in between casts
    // its shadow, and the far side of P's own sphere shadows itself. On a
    // slanting ray fewer units do (ShadowRayBounds::AlongTheSlant).
    WellBeforeP,
    // The test would report an entry at least 2 units before P (and not 12):
    // that hit lies a unit or more from P on some axis, so it is not within 0
    // of P, though a hit of another sphere near P could still be nearer.
    BeforeP,
    // The test would report an entry at least 13 units beyond P: its truncated
    // distance is at least kWithinZeroReach + 1 above P's, beyond what a
    // shadow search needs to look at. On a slant, fewer units.
    WellBeyondP,
    // The test would report an entry within 0 of P: less than one unit away
    // on every axis. P's own sphere, on its lit side.
    AtP,
};

// The coordinates and radius below which the bounds are worked out.
constexpr double kMaxEntryMagnitude = 0x1p16;

// A shadow ray's end as the bounds take it, worked out once for every ray
// that starts or ends there: a light for all its rays, a lit point for all
// its lights.
struct EntryPoint {
    VECTOR_3D Position;
    double Largest = 1.0;  // the largest coordinate magnitude, at least 1
    bool Within = false;   // every coordinate within kMaxEntryMagnitude

    static EntryPoint Of(const VECTOR_3D& position);
};

// A sphere as the bounds take it, worked out once for every ray judged.
struct EntrySphere {
    VECTOR_3D Center;
    double RadiusSquared = 0.0;
    // The largest magnitude of the centre's coordinates and the radius;
    // infinite where one lies beyond kMaxEntryMagnitude (or is not a number).
    double Largest = HUGE_VAL;

    // The square of a radius beyond the bounds is never asked, so it cannot overflow.
    static EntrySphere Of(const SPHERE& sphere) {
        EntrySphere entry;
        entry.Center = sphere.GetCenter();
        const double r = sphere.GetRadius();
        if (WithinMagnitude(entry.Center, kMaxEntryMagnitude) &&
            WithinMagnitude(r, kMaxEntryMagnitude)) {
            entry.RadiusSquared = r * r;
            entry.Largest = std::max({std::fabs(entry.Center.x), std::fabs(entry.Center.y),
                                      std::fabs(entry.Center.z), std::fabs(r)});
        }
        return entry;
    }
};

// A shadow ray towards P made ready to judge where it enters spheres: what
// every sphere's judgement shares is worked out once.
class ShadowRayBounds {
  public:
    ShadowRayBounds(const RAY& shadowRay, const VECTOR_3D& P);

    // For the shadow ray from light towards P before its direction is
    // normalized: the direction is worked out in double here, within 2^-49 of
    // the normalized one on every axis, which the bounds allow for.
    static ShadowRayBounds FromLight(const VECTOR_3D& light, const VECTOR_3D& P);
    static ShadowRayBounds FromLight(const EntryPoint& light, const EntryPoint& P);

    // Whether the bounds were worked out: a unit direction, the origin and P
    // within 2^16 (from the light: P at least 1 from it).
    bool WorkedOut() const { return Usable; }

    // The ray judged, with the direction the bounds use.
    RAY Ray() const { return {Origin, Direction}; }

    // From the light: the unit vector from P towards the light, within 11
    // units of 2^-53 of Normalize(light - P) on every axis (6 of the true
    // direction, which Normalize of the rounded difference lies within 5 of);
    // not certain where the bounds were not worked out (P within 1 of the
    // light, or beyond 2^16).
    Certain<VECTOR_3D> UnitTowardsLight() const {
        if (!WorkedOut()) return kNotCertain;
        return VECTOR_3D{-Direction.x, -Direction.y, -Direction.z};
    }

    // Not certain for every sphere where the ray or P lies beyond the bounds.
    Certain<SphereEntry> Classify(const SPHERE& sphere) const;
    Certain<SphereEntry> Classify(const EntrySphere& sphere) const;

    // Where true, Classify of P's own sphere gives AtP: LightBlocks found it
    // so by the same steps. False where that was not asked.
    bool EntersOwnSphereAtP() const { return OwnAtP; }

    // The constants of Prepare's, Classify's and EnteredNearP's steps, which
    // LightBlocks takes as well.
    struct ClassifySteps {
        static constexpr double kUnitLengthTolerance = Roundoffs(0x1p13);  // 2^-40
        static constexpr double kDiscriminantBound = Roundoffs(0x1p13);    // 2^-40
        static constexpr double kNearPWindow = 0.25;
        static constexpr double kNearPLeastToP = 1.5;
    };

  private:
    friend class LightBlocks;

    VECTOR_3D Origin;
    VECTOR_3D Direction;
    double DirectionSquared = 0.0;
    double ToP = 0.0;             // the Euclidean distance from the origin to P
    double LargestMagnitude = 0;  // of the origin's and P's coordinates, and 1
    bool Usable = false;
    bool OwnAtP = false;

    ShadowRayBounds() = default;
    ShadowRayBounds(const VECTOR_3D& origin, const VECTOR_3D& direction, double directionSquared,
                    double toP, double largest, bool usable, bool ownAtP)
        : Origin(origin),
          Direction(direction),
          DirectionSquared(directionSquared),
          ToP(toP),
          LargestMagnitude(largest),
          Usable(usable),
          OwnAtP(ownAtP) {}
    // Where the entry lies before or beyond P by the distances given (bounds
    // on the ray's length, rounding included), whether the ray's slant makes
    // it well before or well beyond in truncated distance.
    Certain<SphereEntry> AlongTheSlant(double before, double beyond) const;
    // Whether Classify's steps find the entry at P, from b and the discriminant.
    bool EnteredNearP(double b, double disc) const;
    // The rest, once the origin and P are known to lie within the bounds;
    // largest: the largest magnitude of the origin's and P's coordinates, and 1.
    void Prepare(double largest, double toP);  // toP: the Euclidean distance to P
};

Certain<SphereEntry> ClassifySphereEntry(const SPHERE& sphere, const RAY& shadowRay,
                                         const VECTOR_3D& P);
