// The hierarchy's search in four lanes and in two: on the same rays both find
// what the exhaustive search finds, and the same hit as each other, with the
// same flags, for rays that skip a sphere or stop at a limit too, and started
// at the leaf of the sphere a ray leaves, or of any other, as from the root.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/search_comparison.h"
#include "tracer/exhaustive_search.h"
#include "tracer/search/sphere_search.h"

namespace {

using namespace accel_support;

struct LaneResult {
    bool Hit = false;
    VECTOR_3D Point{-7, -7, -7};
    VECTOR_3D Normal{-8, -8, -8};
    int32_t Index = -9;
    int Faults = 0;

    bool operator==(const LaneResult& other) const {
        const auto same = [](const VECTOR_3D& a, const VECTOR_3D& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        };
        return Hit == other.Hit && same(Point, other.Point) && same(Normal, other.Normal) &&
               Index == other.Index && Faults == other.Faults;
    }
};

// A ray and what its search starts from: the best so far, a sphere left out
// and the object it leaves (its own sphere, another object or none).
struct LaneRay {
    RAY Ray;
    int64_t Limit;
    int32_t Skipped;
    int32_t Leaving;
};

[[gnu::noinline]] LaneResult SearchIn(SphereBvh& hierarchy, bool fourLanes, const LaneRay& lane,
                                      int32_t leaving) {
    LaneResult result;
    CullingRay cullingRay;
    if (!PrepareCullingRay(lane.Ray, cullingRay)) return result;
    hierarchy.UseFourLanes(fourLanes);
    NearestHit hit(lane.Ray.Origin, lane.Limit, lane.Skipped);
    std::feclearexcept(FE_ALL_EXCEPT);
    hierarchy.Search(lane.Ray, cullingRay, hit, leaving);
    result.Faults = std::fetestexcept(kFaultFlags);
    result.Hit = hit.Report(result.Point, result.Normal, result.Index);
    return result;
}

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Rays of every kind the tracer asks the hierarchy about: from afar in any
// direction, along each set of axes, and from points on the spheres outward,
// leaving their own sphere out, some stopping at a limit, and from afar
// along their outlines.
std::vector<LaneRay> RaysInto(const SceneTables& scene, Random& random) {
    std::vector<LaneRay> rays;
    const auto anyObject = [&] { return random.Integer(-1, scene.ObjectCount()); };
    for (int i = 0; i < 300; ++i)
        rays.push_back({{random.Point(400), RandomDirection(random)}, kNoLimit, -1, anyObject()});
    for (int axes = 1; axes < 8; ++axes) {
        for (int i = 0; i < 40; ++i) {
            VECTOR_3D d = RandomUnitDirection(random);
            if (axes & 1) d.x = 0;
            if (axes & 2) d.y = 0;
            if (axes & 4) d.z = random.Chance(0.5) ? -1 : 1;  // along z at least
            rays.push_back({{random.Point(300), d}, kNoLimit, -1, anyObject()});
        }
    }
    for (int32_t index = 0; index < scene.ObjectCount(); ++index) {
        const auto* sphere = dynamic_cast<const SPHERE*>(scene.Objects[index].get());
        if (sphere == nullptr || !std::isfinite(sphere->GetRadius())) continue;
        const VECTOR_3D out = RandomUnitDirection(random);
        const VECTOR_3D at = Add(sphere->GetCenter(), Scale(std::fabs(sphere->GetRadius()), out));
        VECTOR_3D d = RandomUnitDirection(random);
        if (Dot(d, out) < 0) d = Scale(-1.0, d);
        const int64_t limit = random.Chance(0.3) ? random.Integer(0, 400) : kNoLimit;
        rays.push_back({{at, d}, limit, index, index});
        rays.push_back({{at, d}, kNoLimit, -1, index});
        rays.push_back({{at, d}, kNoLimit, -1, anyObject()});
        // From afar, just beside or just within its outline.
        VECTOR_3D across;
        Cross(out, d, across);
        if (TaxicabNorm(across) < 1e-3) continue;
        Normalize(across);
        const double offset = std::fabs(sphere->GetRadius()) *
                              (1 + random.Uniform(-1, 1) * std::pow(10.0, -random.Integer(6, 16)));
        const double distance = std::pow(10.0, random.Uniform(1, 6));
        const VECTOR_3D beside = Add(sphere->GetCenter(), Scale(offset, across));
        rays.push_back(
            {{Add(beside, Scale(distance, d)), Scale(-1.0, d)}, kNoLimit, -1, anyObject()});
    }
    return rays;
}

SceneTables Crowded(Random& random, int count) {
    SceneTables scene;
    for (int i = 0; i < count; ++i) AddSphere(scene, random.Point(40), random.Uniform(0.5, 25));
    return scene;
}

SceneTables Spread(Random& random, int count) {
    SceneTables scene;
    for (int i = 0; i < count; ++i) {
        AddSphere(scene,
                  {random.Uniform(-330, 330), random.Uniform(-280, 280), random.Uniform(-600, 0)},
                  random.Uniform(2, 20));
    }
    return scene;
}

// Spheres far beyond the range of a float (the nodes' bounds), yet culled.
SceneTables Remote(Random& random, int count) {
    SceneTables scene;
    for (int i = 0; i < count; ++i) {
        const double scale = std::pow(10.0, random.Uniform(36, 58));
        AddSphere(
            scene,
            Scale(scale, {random.Uniform(-1, 1), random.Uniform(-1, 1), random.Uniform(-1, 1)}),
            scale * random.Uniform(0.01, 0.3));
    }
    AddSphere(scene, {0, 0, -50}, 20);
    return scene;
}

TEST(HierarchyLanes, FourAndTwoAtATimeFindTheSameHits) {
    const struct {
        const char* Name;
        std::function<SceneTables(Random&)> Make;
    } kinds[] = {
        {"random", [](Random& r) { return RandomScene(r, 200, false); }},
        {"random with extremes", [](Random& r) { return RandomScene(r, 200, true); }},
        {"crowded", [](Random& r) { return Crowded(r, 400); }},
        {"spread", [](Random& r) { return Spread(r, 1500); }},
        {"few", [](Random& r) { return Spread(r, 3); }},
        {"beyond floats", [](Random& r) { return Remote(r, 300); }},
    };
    const bool fourLanes = SphereBvh::FourLanesSupported();
    if (!fourLanes)
        std::printf("no AVX2 here: two lanes compared with the exhaustive search only\n");
    Random random(29);
    for (const auto& kind : kinds) {
        int kindHits = 0;
        for (int s = 0; s < 3; ++s) {
            const SceneTables scene = kind.Make(random);
            const std::vector<CulledSphere> culled = CulledSpheres(scene);
            std::feclearexcept(FE_ALL_EXCEPT);
            SphereBvh hierarchy(culled);
            EXPECT_EQ(std::fetestexcept(kFaultFlags), 0) << kind.Name << ": the build faulted";
            // Where every object is culled the hierarchy alone gives the exhaustive hit.
            const bool alone = culled.size() == std::size_t(scene.ObjectCount());
            int mismatches = 0, exhaustiveMismatches = 0, hits = 0;
            for (const LaneRay& ray : RaysInto(scene, random)) {
                const LaneResult two = SearchIn(hierarchy, false, ray, -1);
                hits += two.Hit;
                if (fourLanes && !(SearchIn(hierarchy, true, ray, -1) == two) && ++mismatches <= 3)
                    ADD_FAILURE() << kind.Name << ": " << Describe(ray.Ray);
                for (const bool lanes : {false, fourLanes}) {
                    if (!(SearchIn(hierarchy, lanes, ray, ray.Leaving) == two) && ++mismatches <= 3)
                        ADD_FAILURE() << kind.Name << ": " << Describe(ray.Ray) << " leaving "
                                      << ray.Leaving << (lanes ? ", four lanes" : ", two lanes");
                }
                CullingRay cullingRay;
                if (!alone || ray.Skipped >= 0 || ray.Limit != kNoLimit ||
                    !PrepareCullingRay(ray.Ray, cullingRay))
                    continue;
                LaneResult expected;
                expected.Hit = FindNearestHitExhaustive(scene, ray.Ray, expected.Point,
                                                        expected.Normal, expected.Index);
                expected.Faults = two.Faults;  // a culled sphere's test raises none
                if (!(expected == two) && ++exhaustiveMismatches <= 3)
                    ADD_FAILURE() << kind.Name
                                  << " against the exhaustive search: " << Describe(ray.Ray);
            }
            EXPECT_EQ(mismatches, 0) << kind.Name << " scene " << s;
            EXPECT_EQ(exhaustiveMismatches, 0) << kind.Name << " scene " << s;
            kindHits += hits;
        }
        EXPECT_GT(kindHits, 3) << kind.Name;
    }
}

}  // namespace
