#include "objects/object_3d.h"

// Placeholder until the polygon operations land.
void OBJECT_3D::SetPolygon(int32_t, int32_t, const int32_t*) {}
void OBJECT_3D::ComputeNormal(POLYGON&) {}
bool OBJECT_3D::IntersectPolygon(POLYGON&, const RAY&, VECTOR_3D&, VECTOR_3D&, double&) {
    return false;
}
bool OBJECT_3D::Intersect(const RAY&, VECTOR_3D&, VECTOR_3D&) { return false; }
