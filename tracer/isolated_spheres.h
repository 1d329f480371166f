#pragma once

#include <cstddef>
#include <vector>

#include "tracer/sphere_bvh.h"

// Which culled spheres stand apart: no other culled sphere's box comes within
// kIsolationGap of theirs on every axis. A hit of another sphere, which lies
// in that sphere's box grown by the ray's margin, then cannot lie within 0
// (less than a unit on every axis) of a point in or just off such a sphere's
// box, for rays whose margin stays below 0.2 (origins within 2^16).
constexpr double kIsolationGap = 1.5;

// By object index; false for every object that is not a culled sphere, and
// for all where the spheres are too crowded along every axis to tell cheaply.
std::vector<bool> IsolatedSpheres(const std::vector<CulledSphere>& spheres,
                                  std::size_t objectCount);
