#pragma once

#include <cstdint>

#include "bench_scenes.h"

// Scenes of the kinds a user with bigger scenes writes, each from a seed: the
// same seed gives the same scene on every machine.

// sphereCount spheres of radius 5 to 40 packed at random into the view, x in
// [-330, 330], y in [-280, 280] and z from 0 down to 2000 for 100000 spheres:
// the depth shrinks with the count, so every count has that scene's density.
// The three lights of GenerateScene.
GeneratedScene GenerateDenseScene(int32_t sphereCount, uint32_t seed);

// GenerateScene's spheres of sphereCount with lightCount dim lights scattered
// above the scene instead of its three.
GeneratedScene GenerateManyLightScene(int32_t sphereCount, int32_t lightCount, uint32_t seed);

// sphereCount spheres of radius 20 to 80 in a box 300 units wide and deep in
// the middle of the view: with 2000 each overlaps some 300 others. The
// three lights of GenerateScene.
GeneratedScene GenerateOverlappingScene(int32_t sphereCount, uint32_t seed);
