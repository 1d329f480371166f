// Lit pixels whose bytes the test works out for itself, step by step from the
// tracing formulas in extended precision with every stored value rounded to
// double, beside the bytes worked out by hand: a fault that every search mode
// of the program shares cannot pass here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/recording_surface.h"
#include "support/scene_builders.h"
#include "tracer/pass/pixel.h"
#include "tracer/pass/render_pass.h"
#include "tracer/tracer.h"

namespace {

using Ext = long double;

struct V3 {
    double x, y, z;
};

V3 Add(V3 a, V3 b) {
    return {double(Ext(a.x) + b.x), double(Ext(a.y) + b.y), double(Ext(a.z) + b.z)};
}
V3 Sub(V3 a, V3 b) {
    return {double(Ext(a.x) - b.x), double(Ext(a.y) - b.y), double(Ext(a.z) - b.z)};
}
V3 Mul(V3 a, V3 b) {
    return {double(Ext(a.x) * b.x), double(Ext(a.y) * b.y), double(Ext(a.z) * b.z)};
}
V3 Scale(double s, V3 v) {
    return {double(Ext(s) * v.x), double(Ext(s) * v.y), double(Ext(s) * v.z)};
}
V3 Div(V3 v, double s) {
    return {double(Ext(v.x) / s), double(Ext(v.y) / s), double(Ext(v.z) / s)};
}
Ext Dot(V3 a, V3 b) {
    return (Ext(a.x) * b.x + Ext(a.y) * b.y) + Ext(a.z) * b.z;
}
V3 Unit(V3 v) {
    const double length = double(sqrtl(double(Dot(v, v))));
    return Div(v, length);
}

struct Ball {
    V3 Center;
    double Radius;
    V3 Color;
};
struct Lamp {
    V3 Position, Color;
};
struct World {
    std::vector<Ball> Balls;
    std::vector<Lamp> Lamps;
    int32_t Exponent = 50;
};

// The sphere's hit: L = O - C; a = D.D, b = L.D, c = L.L - R.R; disc = b.b - a.c;
// the near root where it is ahead, else the far one; the normal is (P - C) / R.
bool HitBall(const Ball& ball, V3 O, V3 D, V3& point, V3& normal) {
    const V3 L = Sub(O, ball.Center);
    const double a = double(Dot(D, D));
    const double b = double(Dot(L, D));
    const double c = double(Dot(L, L) - Ext(ball.Radius) * ball.Radius);
    const double disc = double(Ext(b) * b - Ext(a) * c);
    if (!(disc >= 0)) return false;
    const double s = double(sqrtl(disc));
    const double tFar = double((Ext(s) - b) / a);
    if (!(tFar >= 0)) return false;
    const double tNear = double((-Ext(s) - b) / a);
    point = Add(O, Scale(tNear > 0 ? tNear : tFar, D));
    normal = Div(Sub(point, ball.Center), ball.Radius);
    return true;
}

// Whole units on each axis, each difference truncated toward zero.
int32_t Taxicab(V3 p, V3 q) {
    return std::abs(int32_t(Ext(p.x) - q.x)) + std::abs(int32_t(Ext(p.y) - q.y)) +
           std::abs(int32_t(Ext(p.z) - q.z));
}

bool Nearest(const World& world, V3 O, V3 D, V3& P, V3& N, size_t& k) {
    P = {1e6, 1e6, 1e6};
    bool found = false;
    for (size_t i = 0; i < world.Balls.size(); ++i) {
        V3 p, n;
        if (HitBall(world.Balls[i], O, D, p, n) && Taxicab(O, p) < Taxicab(O, P)) {
            P = p, N = n, k = i, found = true;
        }
    }
    return found;
}

V3 LightTerm(V3 N, V3 L, V3 V, V3 c, int32_t exponent) {
    V3 diffuse{0, 0, 0}, specular{0, 0, 0};
    const double a = double(Dot(N, L));
    if (a > 0) diffuse = Mul(Scale(a, c), {0.6, 0.6, 0.6});
    const V3 R = Unit(Sub(Scale(double(2.0 * Ext(a)), N), L));
    const double b = double(Dot(V, R));
    if (b > 0) {
        const double s = double(expl(double(logl(b) * exponent)));
        specular = Mul(Scale(s, c), {0.2, 0.2, 0.2});
    }
    return Add(diffuse, specular);
}

// The light loop as written: each light's term, the filter and the
// reflection, traced anew, in every iteration.
V3 TraceRay(const World& world, V3 O, V3 D, int32_t depth) {
    V3 P, N;
    size_t k = 0;
    if (!Nearest(world, O, D, P, N, k)) return {0.3, 0.3, 0.3};
    V3 color = Mul({0.15, 0.15, 0.15}, {0.1, 0.1, 0.1});
    const V3 V = Unit(Scale(-1.0, D));
    for (const Lamp& lamp : world.Lamps) {
        const V3 L = Unit(Sub(lamp.Position, P));
        V3 H, unused;
        size_t any = 0;
        if (Nearest(world, lamp.Position, Scale(-1.0, L), H, unused, any) &&
            double(Taxicab(H, P)) < double(1e-6f)) {
            color = Add(color, LightTerm(N, L, V, lamp.Color, world.Exponent));
        }
        color = Mul(color, world.Balls[k].Color);
        if (depth > 0) {
            const double m = double(Dot(V, N));
            const V3 R = Sub(Scale(double(2.0 * Ext(m)), N), V);
            const V3 reflected = TraceRay(world, Add(P, Scale(double(1e-6f), R)), R, depth - 1);
            color = Add(color, Mul({0.2, 0.2, 0.2}, reflected));
        }
    }
    return color;
}

uint8_t Byte(double component) {
    const Ext scaled = Ext(255) * component;  // no clamping needed for these colours
    return uint8_t(int32_t(scaled));
}

SceneTables SceneOf(const World& world) {
    SceneTables scene;
    for (const Ball& b : world.Balls) {
        AddSphere(scene, {b.Center.x, b.Center.y, b.Center.z}, b.Radius,
                  {b.Color.x, b.Color.y, b.Color.z});
    }
    for (const Lamp& l : world.Lamps) {
        AddLight(scene, {l.Position.x, l.Position.y, l.Position.z},
                 {l.Color.x, l.Color.y, l.Color.z});
    }
    return scene;
}

TEST(LitPixels, BytesWorkedOutFromTheFormulas) {
    const Ball below{
        {0, 0, 0}, 100, {1, 0.5, 0.25}};  // the pixel at (0, 0) meets it at (0, 0, 100)
    const Lamp white{{0, 0, 500}, {1, 1, 1}};
    const struct {
        const char* Name;
        World Scene;
        uint8_t Red, Green, Blue;  // worked out by hand
    } cases[] = {
        // N = L = V: diffuse 0.6 and specular 0.2 in full; the reflection
        // leaves upwards: 0.815 * colour + 0.2 * 0.3.
        {"lit head-on", {{below}, {white}}, 223, 119, 67},
        // L = (1, 0, 2) / sqrt(5): diffuse 0.6 * 0.894, specular 0.2 * 0.894^50.
        {"lit from aside", {{below}, {{{200, 0, 500}, {1, 1, 1}}}}, 156, 85, 50},
        // A small sphere on the way to the light: ambient and the reflection only.
        {"in a shadow",
         {{below, {{100, 0, 300}, 20, {1, 1, 1}}}, {{{200, 0, 500}, {1, 1, 1}}}},
         19,
         17,
         16},
        // The reflection meets the lit underside of a second sphere above:
        // 0.815 * colour + 0.2 * 0.815 * its colour.
        {"reflecting a second sphere",
         {{below, {{0, 0, 600}, 50, {0.2, 0.4, 1}}}, {{{0, 0, 450}, {1, 1, 1}}}},
         216,
         120,
         93},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const V3 color = TraceRay(c.Scene, {0, 0, 300}, {0, 0, -1}, 1);
        const uint32_t worked = Byte(color.x) + 256u * Byte(color.y) + 65536u * Byte(color.z);
        EXPECT_EQ(worked, c.Red + 256u * c.Green + 65536u * c.Blue);

        const SceneTables scene = SceneOf(c.Scene);
        for (HitSearch search :
             {HitSearch::Accelerated, HitSearch::Exhaustive, HitSearch::Reference}) {
            const Tracer tracer(scene, c.Scene.Exponent, search);
            EXPECT_EQ(RenderPixel(tracer, 0, 0, 1, 1), worked) << int(search);
        }
        RecordingSurface surface(2, 2);  // the pixel at scene (0, 0) is picture (1, 1)
        RunRenderPass(surface, scene, RenderPassSettings());
        EXPECT_EQ(surface.At(1, 1), worked);
    }
}

}  // namespace
