// Scenes of every placement at a reduced size: dense, many lights, spheres
// overlapping many others, all at one spot, a few huge among many small. The
// accelerated pictures and searches are the exhaustive ones, on any number
// of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/scale_scenes.h"
#include "picture_comparison.h"
#include "render/parallel_render.h"
#include "support/search_comparison.h"
#include "tracer/exhaustive_search.h"
#include "tracer/search/light_maps.h"
#include "tracer/search/sphere_search.h"
#include "tracer/shadows/occluder_lists.h"

namespace {

using namespace accel_support;

SceneTables OneSpot(int count) {
    SceneTables scene;
    Random random(5);
    for (int i = 0; i < count; ++i) {
        AddSphere(scene, {0, 0, -100}, random.Chance(0.5) ? 40 : random.Uniform(1, 120));
    }
    scene.Lights.push_back({{-400, -400, 500}, {1, 1, 1}});
    scene.Lights.push_back({{0, 0, -100}, {0.5, 0.5, 0.5}});  // inside them all
    return scene;
}

SceneTables FewHugeAmongSmall(int count) {
    SceneTables scene;
    Random random(6);
    for (int i = 0; i < count; ++i) {
        AddSphere(scene,
                  {random.Uniform(-300, 300), random.Uniform(-250, 250), random.Uniform(-600, 0)},
                  random.Uniform(1, 6));
        if (i % (count / 3) == 0) AddSphere(scene, random.Point(300), random.Uniform(200, 500));
    }
    for (int i = 0; i < 4; ++i) scene.Lights.push_back({random.Point(600), {0.4, 0.4, 0.4}});
    return scene;
}

// Lights sharing a place, one at -0 where another is at +0, and more of them
// than the hash table's first size.
SceneTables SharedLights() {
    SceneTables scene;
    Random random(8);
    for (int i = 0; i < 40; ++i) AddSphere(scene, random.Point(200), random.Uniform(5, 40));
    const VECTOR_3D places[] = {{0, 0, 300},    {0, 0, 300},       {-0.0, 50, 250},
                                {0.0, 50, 250}, {300, -0.0, -0.0}, {300, 0, 0}};
    for (const VECTOR_3D& place : places) scene.Lights.push_back({place, {0.1, 0.1, 0.1}});
    for (int i = 0; i < 12; ++i) scene.Lights.push_back({random.Point(600), {0.05, 0.1, 0.1}});
    return scene;
}

struct ScaleCase {
    const char* Name;
    std::function<SceneTables()> Make;
};

void PrintTo(const ScaleCase& scale, std::ostream* out) {
    *out << scale.Name;
}

const ScaleCase kScaleCases[] = {
    {"Dense", [] { return std::move(GenerateDenseScene(1500, 7).Tables); }},
    {"ManyLights", [] { return std::move(GenerateManyLightScene(60, 30, 30).Tables); }},
    {"Overlapping", [] { return std::move(GenerateOverlappingScene(300, 3).Tables); }},
    {"OneSpot", [] { return OneSpot(200); }},
    {"FewHugeAmongSmall", [] { return FewHugeAmongSmall(1200); }},
    {"SharedLights", [] { return SharedLights(); }},
};

class ScaleScenes : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleScenes, PicturesAreTheExhaustiveOnes) {
    const SceneTables scene = GetParam().Make();
    for (const int32_t exponent : {5, 100}) {
        RenderPassSettings settings;
        settings.SpecularExponent = exponent;
        const PassOutcome exhaustive = Render(&scene, settings, HitSearch::Exhaustive, 96, 80);
        const PassOutcome accelerated = Render(&scene, settings, HitSearch::Accelerated, 96, 80);
        EXPECT_EQ(exhaustive.Error, accelerated.Error) << "exponent " << exponent;
        EXPECT_TRUE(exhaustive.Picture == accelerated.Picture) << "exponent " << exponent;
    }
}

TEST_P(ScaleScenes, PicturesDoNotDependOnThreads) {
    const SceneTables scene = GetParam().Make();
    const int32_t cores = int32_t(std::max(3u, std::thread::hardware_concurrency()));
    const Bitmap one = RenderPicture(scene, 50, 200, 160, 1);
    for (const int32_t threads : {2, cores}) {
        const Bitmap many = RenderPicture(scene, 50, 200, 160, threads);
        EXPECT_TRUE(one.Bytes() == many.Bytes()) << threads << " threads";
    }
}

TEST_P(ScaleScenes, SearchesAreTheExhaustiveOnes) {
    const SceneTables scene = GetParam().Make();
    Random random(71);
    SearchComparison comparison(scene, random);
    CompareRandomRays(comparison, random, 60);
    EXPECT_EQ(comparison.Mismatches, 0);
}

// The lists of every sphere, asked for from the centre of each, in the order
// given: empty for a sphere without one.
using AskedLists = std::vector<std::vector<uint32_t>>;
AskedLists AskAll(const OccluderLists& lists, const std::vector<CulledSphere>& spheres,
                  const std::vector<std::size_t>& order, std::vector<char>& has) {
    AskedLists asked(spheres.size());
    has.assign(spheres.size(), 0);
    for (const std::size_t k : order) {
        const uint32_t *begin = nullptr, *end = nullptr;
        const CulledSphere& entry = spheres[k];
        has[k] = lists.ListFor(entry.Index, *entry.Sphere, entry.Sphere->GetCenter(), begin, end);
        if (has[k]) asked[k].assign(begin, end);
    }
    return asked;
}

// Lists are made as shadow rays first ask for them: asked for on many threads
// at once, each thread in its own order, they are the lists asked for on one
// thread in table order, for every sphere and light.
TEST(ScaleSceneBuild, OccluderListsDoNotDependOnThreadsOrOrder) {
    const GeneratedScene generated = GenerateScene(9000, 11);
    const SceneTables& scene = generated.Tables;
    const std::vector<CulledSphere> spheres = CulledSpheres(scene);
    const LightMaps maps(scene, spheres);
    ASSERT_GT(maps.Count(), 0u);
    std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& entry : spheres) byIndex[std::size_t(entry.Index)] = entry.Sphere;
    std::vector<std::size_t> tableOrder(spheres.size());
    for (std::size_t k = 0; k < spheres.size(); ++k) tableOrder[k] = k;
    for (std::size_t slot = 0; slot < maps.Count(); ++slot) {
        const OccluderLists one(maps.Position(slot), spheres, byIndex, &maps.Map(slot));
        std::vector<char> expectedHas;
        const AskedLists expected = AskAll(one, spheres, tableOrder, expectedHas);
        EXPECT_GT(std::count(expectedHas.begin(), expectedHas.end(), 1), 0) << "light " << slot;
        for (const std::size_t threads : {2u, 7u}) {
            const OccluderLists many(maps.Position(slot), spheres, byIndex, &maps.Map(slot));
            std::vector<AskedLists> asked(threads);
            std::vector<std::vector<char>> has(threads);
            {
                std::vector<std::jthread> workers;
                for (std::size_t t = 0; t < threads; ++t) {
                    workers.emplace_back([&, t] {
                        std::vector<std::size_t> order = tableOrder;  // turned, some reversed
                        std::rotate(order.begin(), order.begin() + order.size() * t / threads,
                                    order.end());
                        if (t % 2 == 1) std::reverse(order.begin(), order.end());
                        asked[t] = AskAll(many, spheres, order, has[t]);
                    });
                }
            }
            for (std::size_t t = 0; t < threads; ++t) {
                EXPECT_TRUE(has[t] == expectedHas && asked[t] == expected)
                    << "light " << slot << ", thread " << t << " of " << threads;
            }
        }
    }
}

// Lists made for every light at once, before any is asked for, are the lists
// each light makes as they are asked for, for every sphere; every one was
// made ahead, so asking makes none. With the maps and, in the small scenes,
// without them.
TEST_P(ScaleScenes, OccluderListsMadeAheadAreTheListsAskedFor) {
    const SceneTables scene = GetParam().Make();
    const std::vector<CulledSphere> spheres = CulledSpheres(scene);
    const LightMaps maps(scene, spheres);
    std::vector<const SPHERE*> byIndex(std::size_t(scene.ObjectCount()), nullptr);
    for (const CulledSphere& entry : spheres) byIndex[std::size_t(entry.Index)] = entry.Sphere;
    std::vector<std::size_t> tableOrder(spheres.size());
    for (std::size_t k = 0; k < spheres.size(); ++k) tableOrder[k] = k;
    for (const bool mapped : {true, false}) {
        if (!mapped && spheres.size() > 256) continue;
        const auto map = [&](std::size_t slot) { return mapped ? &maps.Map(slot) : nullptr; };
        ListRoom room(byIndex.size(), maps.Count());
        std::vector<OccluderLists> ahead;
        for (std::size_t slot = 0; slot < maps.Count(); ++slot) {
            ahead.emplace_back(maps.Position(slot), spheres, byIndex, map(slot), &room, slot);
        }
        OccluderLists::MakeEveryList(ahead);
        const std::size_t madeAhead = room.MemoryBytes(byIndex.size());
        for (std::size_t slot = 0; slot < maps.Count(); ++slot) {
            const OccluderLists asked(maps.Position(slot), spheres, byIndex, map(slot));
            std::vector<char> expectedHas, has;
            const AskedLists expected = AskAll(asked, spheres, tableOrder, expectedHas);
            const AskedLists lists = AskAll(ahead[slot], spheres, tableOrder, has);
            EXPECT_TRUE(has == expectedHas && lists == expected)
                << "light " << slot << (mapped ? "" : " without its map");
        }
        EXPECT_EQ(room.MemoryBytes(byIndex.size()), madeAhead) << (mapped ? "" : "without maps");
    }
}

// A hierarchy big enough to be built on several threads, its parts joined
// after, finds the hit the exhaustive search finds for every ray.
TEST(ScaleSceneBuild, HierarchyBuiltOnThreadsFindsTheExhaustiveHits) {
    const GeneratedScene generated = GenerateScene(40000, 12);
    const SceneTables& scene = generated.Tables;
    const SphereBvh hierarchy(CulledSpheres(scene), 4);
    Random random(17);
    int mismatches = 0, hits = 0;
    for (int i = 0; i < 600; ++i) {
        const RAY ray{{random.Uniform(-330, 330), random.Uniform(-280, 280), 300},
                      RandomDirection(random)};
        CullingRay cullingRay;
        if (!PrepareCullingRay(ray, cullingRay)) continue;
        VECTOR_3D point, normal, foundPoint, foundNormal;
        int32_t index = -1, found = -1;
        const bool hit = FindNearestHitExhaustive(scene, ray, point, normal, index);
        NearestHit nearest(ray.Origin);
        hierarchy.Search(ray, cullingRay, nearest);
        const bool foundHit = nearest.Report(foundPoint, foundNormal, found);
        hits += hit;
        mismatches += hit != foundHit || (hit && index != found);
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 20);
}

// A sphere whose box ends just below a light: seen from there its box spans
// face coordinates far beyond any cell, which must still list it in every
// cell of the face, so the light's rays find it wherever they go.
TEST(ScaleSceneBuild, SphereJustBelowALightIsInEveryCell) {
    Random random(13);
    for (const double gap : {1e-8, 5e-8, 1e-7, 3e-7, 6e-7}) {
        SceneTables scene;
        AddSphere(scene, {0, 0, -(50.0001011 + gap)}, 50);
        for (int i = 0; i < 20; ++i) AddSphere(scene, random.Point(300), random.Uniform(1, 10));
        scene.Lights.push_back({{0, 0, 0}, {1, 1, 1}});
        SearchComparison comparison(scene, random);
        for (double u = -0.9; u <= 0.9; u += 0.15) {
            for (double v = -0.9; v <= 0.9; v += 0.15) comparison.Compare({{0, 0, 0}, {u, v, -1}});
        }
        EXPECT_EQ(comparison.Mismatches, 0) << "gap " << gap;
    }
}

struct LightRays {
    int Hits = 0;
    int Mismatches = 0;
};

// The scene lit by one light, whose map must get cells, and the rays from it
// that aim(sphere, k) directs at each sphere for k below perSphere (none where
// it gives nothing), each compared with the exhaustive search.
template <class Aim>
LightRays CompareRaysFromALight(SceneTables& scene, const VECTOR_3D& light, Random& random,
                                int perSphere, Aim aim) {
    scene.Lights.push_back({light, {1, 1, 1}});
    const LightMaps maps(scene, CulledSpheres(scene));
    EXPECT_TRUE(maps.Count() == 1 && maps.Map(0).HasCells());
    SearchComparison comparison(scene, random);
    const Tracer exhaustive(scene, 50, HitSearch::Exhaustive);
    LightRays rays;
    for (int i = 0; i < scene.ObjectCount(); ++i) {
        const SPHERE& sphere = static_cast<const SPHERE&>(*scene.Objects[std::size_t(i)]);
        for (int k = 0; k < perSphere; ++k) {
            const std::optional<VECTOR_3D> direction = aim(sphere, k);
            if (!direction) break;
            const RAY ray{light, *direction};
            comparison.Compare(ray);
            rays.Hits += Search(exhaustive, ray).Hit;
        }
    }
    rays.Mismatches = comparison.Mismatches;
    return rays;
}

// Rays from a light along the outline of spheres seen at a slant, just
// inside it and just outside: a light's cells list each sphere only where
// rays may pass within its reach, which is narrower than its box there, so a
// cell cut too tight loses the rays that graze it.
TEST(ScaleSceneBuild, RaysAlongOutlinesFromALightFindTheExhaustiveHits) {
    Random random(19);
    const VECTOR_3D light = {20, -30, 40};
    SceneTables scene;
    for (int i = 0; i < 300; ++i) {
        const VECTOR_3D away = RandomDirection(random);
        const double radius = random.Uniform(2, 30) * (random.Chance(0.1) ? 0.001 : 1.0);
        const double distance =
            random.Chance(0.15) ? radius * random.Uniform(4, 8) : random.Uniform(100, 800);
        AddSphere(scene, Add(light, Scale(distance, away)), radius);
    }
    const LightRays rays = CompareRaysFromALight(
        scene, light, random, 12, [&](const SPHERE& sphere, int) -> std::optional<VECTOR_3D> {
            const VECTOR_3D toCenter = Subtract(sphere.GetCenter(), light);
            const double distance = std::sqrt(double(Dot(toCenter, toCenter)));
            if (!(distance > 2.0 * sphere.GetRadius())) return std::nullopt;
            const double outline = std::asin(sphere.GetRadius() / distance);
            // A direction square to the centre's, turned about it.
            VECTOR_3D across;
            Cross(toCenter, RandomDirection(random), across);
            Normalize(across);
            const double nearness = std::pow(10.0, -random.Integer(2, 9));
            const double angle = outline * (1 + random.Uniform(-1, 1) * nearness);
            return Add(Scale(std::cos(angle) / distance, toCenter), Scale(std::sin(angle), across));
        });
    EXPECT_EQ(rays.Mismatches, 0);
    EXPECT_GT(rays.Hits, 1000);
}

// Small spheres seen from a light close to an edge of its cube of cells,
// some just across it, and rays into them on both sides of the edge, some
// turned onto it: a face that sees a sphere only in a sliver of its
// directions must still list it.
TEST(ScaleSceneBuild, RaysAcrossTheEdgesOfALightsCubeFindTheExhaustiveHits) {
    Random random(23);
    const VECTOR_3D light = {20, -30, 40};
    SceneTables scene;
    for (int i = 0; i < 400; ++i) {
        double d[3] = {random.Uniform(-0.9, 0.9), random.Uniform(-0.9, 0.9),
                       random.Uniform(-0.9, 0.9)};
        const int a = random.Integer(0, 2), b = (a + 1 + random.Integer(0, 1)) % 3;
        d[a] = random.Chance(0.5) ? 1.0 : -1.0;
        const double off = std::pow(10.0, -random.Integer(2, 8)) * (random.Chance(0.5) ? 1 : -1);
        d[b] = (random.Chance(0.5) ? 1 : -1) * (1.0 + off);
        VECTOR_3D away{d[0], d[1], d[2]};
        Normalize(away);
        const double distance = random.Uniform(50, 800);
        const double size = random.Uniform(3e-4, 1e-2) * (random.Chance(0.3) ? 1e-4 : 1.0);
        AddSphere(scene, Add(light, Scale(distance, away)), distance * size);
    }
    const LightRays rays = CompareRaysFromALight(
        scene, light, random, 24, [&](const SPHERE& sphere, int k) -> std::optional<VECTOR_3D> {
            const VECTOR_3D aim =
                Add(sphere.GetCenter(),
                    Scale(sphere.GetRadius() * random.Uniform(0, 1.05), RandomDirection(random)));
            const VECTOR_3D toAim = Subtract(aim, light);
            if (k % 2 == 0) return toAim;
            // Turned onto the edge beside it, or just off it.
            double d[3] = {toAim.x, toAim.y, toAim.z};
            int a = 0;
            for (int axis = 1; axis < 3; ++axis) {
                if (std::fabs(d[axis]) > std::fabs(d[a])) a = axis;
            }
            int b = (a + 1) % 3;
            if (std::fabs(d[(a + 2) % 3]) > std::fabs(d[b])) b = (a + 2) % 3;
            const double off = std::pow(10.0, -random.Integer(3, 10)) * random.Uniform(-1, 1);
            d[b] = std::copysign(std::fabs(d[a]) * (1.0 + off), d[b]);
            return VECTOR_3D{d[0], d[1], d[2]};
        });
    EXPECT_EQ(rays.Mismatches, 0);
    EXPECT_GT(rays.Hits, 3000);
}

INSTANTIATE_TEST_SUITE_P(Placements, ScaleScenes, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
