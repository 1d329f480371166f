#include "geometry/vector_3d.h"

#include <cassert>
#include <cmath>

void Cross(const VECTOR_3D& a, const VECTOR_3D& b, VECTOR_3D& out) {
    assert(&out != &a && &out != &b);
    out.x = double(Extended(a.y) * b.z - Extended(a.z) * b.y);
    out.y = double(Extended(a.z) * b.x - Extended(a.x) * b.z);
    out.z = double(Extended(a.x) * b.y - Extended(a.y) * b.x);
}

void Normalize(VECTOR_3D& v) {
    const double squaredLength = double(Dot(v, v));
    // A length of exactly 1 divides nothing: the divisions would give v again
    // and raise no flag (rays straight down z have such a direction).
    if (squaredLength == 1.0) return;
    const double length = double(sqrtl(squaredLength));
    v.x = double(Extended(v.x) / length);
    v.y = double(Extended(v.y) / length);
    v.z = double(Extended(v.z) / length);
}
