#pragma once

#include "geometry/vector_3d.h"

// A ray; Direction need not be of unit length.
struct RAY {
    VECTOR_3D Origin;
    VECTOR_3D Direction;
};
