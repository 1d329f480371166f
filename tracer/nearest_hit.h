#pragma once

#include <cstdint>

#include "geometry/vector_3d.h"
#include "objects/sphere.h"
#include "tracer/fast_truncated_distance.h"
#include "tracer/search_counters.h"
#include "tracer/truncated_distance.h"

// The nearest hit of one search, whatever order the hits come in.
//
// The exhaustive search takes, in table order, each hit whose truncated
// distance is strictly below the best so far, starting from the far point. Its
// result is the hit of least distance, the lowest index among equals, and never
// a hit that is not below the far point: keeping the least (distance, index)
// over hits offered in any order gives exactly that.
class NearestHit {
  public:
    explicit NearestHit(const VECTOR_3D& origin)
        : Origin(origin), Distance(FastTruncatedDistance(origin, kFarPoint)) {}

    // Takes only hits strictly below limit as well: the nearest of those, which
    // is the nearest hit whenever that lies below limit, and none otherwise.
    NearestHit(const VECTOR_3D& origin, int64_t limit) : NearestHit(origin) {
        if (limit < Distance) Distance = limit;
    }

    // And leaves out one object, a culled sphere, which the searches then do not test.
    NearestHit(const VECTOR_3D& origin, int64_t limit, int32_t skipped)
        : NearestHit(origin, limit) {
        Skipped = skipped;
    }

    bool Skips(int32_t index) const { return index == Skipped; }
    bool SkipsAny() const { return Skipped >= 0; }
    bool Found() const { return Taken; }

    void Offer(int32_t index, const VECTOR_3D& point, const VECTOR_3D& normal) {
        if (!Take(index, point)) return;
        Normal = normal;
        NormalSource = nullptr;
    }

    // A culled sphere's hit, whose normal is worked out only if it is reported:
    // its test cannot fault, so leaving the normal out of it changes no flag.
    void OfferSphere(int32_t index, const VECTOR_3D& point, const SPHERE& sphere) {
        if (Take(index, point)) NormalSource = &sphere;
    }

    // Runs the culled sphere's test for ray and offers its hit.
    void TestSphere(int32_t index, const SPHERE& sphere, const RAY& ray) {
        VECTOR_3D point;
        CountObjectTest();
        if (sphere.IntersectPoint(ray, point)) OfferSphere(index, point, sphere);
    }

    // Nothing at a truncated distance above this can change the result; while
    // nothing is found it is the far point's distance, which a hit must be below.
    int64_t BestDistance() const { return Distance; }

    // The outputs of the exhaustive search: on a miss the far point, with
    // normal and index untouched.
    bool Report(VECTOR_3D& point, VECTOR_3D& normal, int32_t& index) const {
        point = kFarPoint;
        if (!Taken) return false;
        point = Point;
        normal = NormalSource != nullptr ? NormalSource->NormalAt(Point) : Normal;
        index = Index;
        return true;
    }

    // Report without the normal.
    bool ReportPoint(VECTOR_3D& point, int32_t& index) const {
        point = kFarPoint;
        if (!Taken) return false;
        point = Point;
        index = Index;
        return true;
    }

  private:
    bool Take(int32_t index, const VECTOR_3D& point) {
        const int64_t distance = FastTruncatedDistance(Origin, point);
        if (distance < Distance || (Taken && distance == Distance && index < Index)) {
            Distance = distance;
            Index = index;
            Point = point;
            Taken = true;
            return true;
        }
        return false;
    }

    VECTOR_3D Origin;
    int64_t Distance;
    int32_t Index = 0;
    bool Taken = false;
    int32_t Skipped = -1;
    VECTOR_3D Point;
    VECTOR_3D Normal;
    const SPHERE* NormalSource = nullptr;
};
