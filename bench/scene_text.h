#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "bench_scenes.h"

// A value given in hundredths: its decimal text and the double read from it.
struct Decimal {
    std::string Text;
    double Value;
};

Decimal Hundredths(int64_t hundredths);

// Uniform in [low, high] (hundredths), independent of the library's distributions.
Decimal Uniform(std::mt19937& random, int64_t low, int64_t high);

// Appends one sphere to both the file text and the tables.
void AddSphere(GeneratedScene& scene, const Decimal (&center)[3], const Decimal (&color)[3],
               const Decimal& radius);

// A sphere at a uniform place within the box and of a uniform radius, in
// hundredths, with a colour of 0.1 to 1 in each channel.
struct SphereRange {
    int64_t Low[3];
    int64_t High[3];
    int64_t RadiusLow;
    int64_t RadiusHigh;
};

// Draws the centre, the colour and the radius, in this order, and appends the sphere.
void AddSphereWithin(GeneratedScene& scene, std::mt19937& random, const SphereRange& range);

// Appends one light; the light file's count line is the caller's.
void AddLight(GeneratedScene& scene, const Decimal (&position)[3], const Decimal (&color)[3]);

// The light file of the generated scenes: three lights above the view, white,
// warm and cool.
void AddThreeLights(GeneratedScene& scene);

// sphereCount spheres drawn within range from the seed, and the three lights.
GeneratedScene SpheresWithin(int32_t sphereCount, uint32_t seed, const SphereRange& range);
