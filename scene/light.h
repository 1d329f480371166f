#pragma once

#include "geometry/vector_3d.h"

// One point light.
struct LIGHT {
    VECTOR_3D Position;
    VECTOR_3D Color;  // red, green, blue in x, y, z, nominally 0 to 1
};
