/*
 * Builds spheres from centre, radius and colour and appends them, or lights, to the tables of a
 * scene; the scene owns each appended sphere, and a colour left out is (1, 1, 1).
 */
#pragma once

#include <memory>

#include "objects/sphere.h"
#include "scene/scene_tables.h"

// Small helpers that build scenes in memory for tests.
inline std::unique_ptr<SPHERE> MakeSphere(const VECTOR_3D& center, double radius,
                                          const VECTOR_3D& color = {1, 1, 1}) {
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetCenter(center);
    sphere->SetRadius(radius);
    sphere->SetColor(color);
    return sphere;
}

// The sphere goes at the end, so its index is the number of objects before the call.
inline void AddSphere(SceneTables& scene, const VECTOR_3D& center, double radius,
                      const VECTOR_3D& color = {1, 1, 1}) {
    scene.Objects.push_back(MakeSphere(center, radius, color));
}

inline void AddLight(SceneTables& scene, const VECTOR_3D& position,
                     const VECTOR_3D& color = {1, 1, 1}) {
    scene.Lights.push_back(LIGHT{position, color});
}
