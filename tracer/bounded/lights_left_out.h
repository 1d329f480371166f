#pragma once

#include <cstdint>
#include <vector>

#include "geometry/vector_3d.h"
#include "scene/scene_tables.h"

// The first lights of the loop at a hit on one object whose terms, lit or
// not, move the colour by so little that they are left out of the bounded
// loop, shadow and all: the loop multiplies the colour by the object's own
// at every light, so the first lights' terms reach the end shrunk by that
// factor once per later light. Their share is added to the colour's bound.
struct LightsLeftOut {
    int32_t Count = 0;  // the first Count lights of the table
    // How far the colour may move for them, per channel: at most the
    // budget (kLeftOutWidth), rounding included.
    VECTOR_3D Width{0.0, 0.0, 0.0};
    // What a difference of the reflected colour becomes in this hit's colour,
    // per unit and channel: weighted and added at every light, then
    // multiplied by the object's colour at every later one. Infinite where
    // that would not be of use.
    VECTOR_3D ReflectionGain{0.0, 0.0, 0.0};
};

// The width the lights left out at one hit may add to a channel's bound.
constexpr double kLeftOutWidth = 0x1p-18;

// For every object of the scene, by index; empty where no object leaves a
// light out. Raises no floating-point flag.
std::vector<LightsLeftOut> LightsLeftOutByObject(const SceneTables& scene);
