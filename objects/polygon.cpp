#include <cassert>

#include "objects/object_3d.h"

namespace {

// Hits at this distance or beyond are not reported by the mesh test.
constexpr double MeshHitLimit = 9999.0;

// A face can be tested only with at least three indices, all naming a vertex;
// anything else (an undefined polygon included) is never hit.
bool IsUsable(const POLYGON& polygon, int32_t vertexCount) {
    if (!polygon.Indices || polygon.IndexCount < 3) return false;
    for (int32_t i = 0; i < polygon.IndexCount; ++i) {
        const int32_t index = polygon.Indices[i];
        if (index < 0 || index >= vertexCount) return false;
    }
    return true;
}

// (V1 - V0) x (V2 - V0) over the first three vertices, not normalised.
VECTOR_3D FaceNormal(const POLYGON& polygon, const VECTOR_3D* vertices) {
    const VECTOR_3D& v0 = vertices[polygon.Indices[0]];
    const VECTOR_3D e1 = Subtract(vertices[polygon.Indices[1]], v0);
    const VECTOR_3D e2 = Subtract(vertices[polygon.Indices[2]], v0);
    VECTOR_3D n;
    Cross(e1, e2, n);
    return n;
}

// Inside when no two neighbouring edge values, the last and the first
// included, have strictly opposite signs; a product of exactly 0 passes.
bool IsInside(const POLYGON& polygon, const VECTOR_3D* vertices, const VECTOR_3D& P) {
    const int32_t k = polygon.IndexCount;
    double first = 0.0;
    double previous = 0.0;
    for (int32_t i = 0; i < k; ++i) {
        const VECTOR_3D& vi = vertices[polygon.Indices[i]];
        const VECTOR_3D edge = Subtract(vertices[polygon.Indices[(i + 1) % k]], vi);
        VECTOR_3D m;
        Cross(edge, polygon.Normal, m);  // the stored normal, not the fresh one
        const double s = double(Dot(m, P) - Dot(m, vi));
        if (i == 0)
            first = s;
        else if (Extended(previous) * s < 0)
            return false;
        previous = s;
    }
    return !(Extended(previous) * first < 0);
}

}  // namespace

void OBJECT_3D::SetPolygon(int32_t index, int32_t count, const int32_t* indices) {
    if (index < 0 || index >= PolygonCount || count < 0) return;
    assert(count == 0 || indices);
    POLYGON& polygon = Polygons[index];
    polygon.IndexCount = count;
    polygon.Indices.reset(count > 0 ? new int32_t[count] : nullptr);
    for (int32_t i = 0; i < count; ++i) polygon.Indices[i] = indices[i];
    ComputeNormal(polygon);
}

void OBJECT_3D::ComputeNormal(POLYGON& polygon) {
    polygon.Normal = VECTOR_3D{};
    if (!IsUsable(polygon, VertexCount)) return;
    polygon.Normal = FaceNormal(polygon, Vertices.get());
    // Collinear first vertices give no direction: keep the zero normal, not 0 / 0.
    if (double(Dot(polygon.Normal, polygon.Normal)) == 0.0) return;
    Normalize(polygon.Normal);
}

// The plane comes from the current vertices; the inside test uses the normal
// stored at the polygon's definition or last hit, and a hit refreshes it.
bool OBJECT_3D::IntersectPolygon(POLYGON& polygon, const RAY& ray, VECTOR_3D& point,
                                 VECTOR_3D& normal, double& t) {
    if (!IsUsable(polygon, VertexCount)) return false;
    const VECTOR_3D& O = ray.Origin;
    const VECTOR_3D& D = ray.Direction;
    const VECTOR_3D& v0 = Vertices[polygon.Indices[0]];

    const VECTOR_3D n = FaceNormal(polygon, Vertices.get());  // afresh from the current vertices
    const Extended nDotD = Dot(n, D);
    if (nDotD > 0) return false;  // the ray would meet the back of the face
    const double d = double(-Dot(n, v0));
    if (nDotD == 0) return false;  // parallel to the plane; also a zero normal
    t = double(-(Dot(n, O) + d) / nDotD);
    if (!(t >= 0.0)) return false;

    const VECTOR_3D P{double(Extended(t) * D.x + O.x), double(Extended(t) * D.y + O.y),
                      double(Extended(t) * D.z + O.z)};
    point = P;

    // A face defined with collinear first vertices keeps a zero normal, which
    // would pass every point of the plane as inside; the face stays unhit,
    // also once SetVertex has moved its vertices apart.
    const VECTOR_3D& stored = polygon.Normal;
    if (stored.x == 0.0 && stored.y == 0.0 && stored.z == 0.0) return false;
    if (!IsInside(polygon, Vertices.get(), P)) return false;

    ComputeNormal(polygon);
    normal = polygon.Normal;
    return true;
}

// The nearest hit over all faces; of equal distances the lower index wins.
bool OBJECT_3D::Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) {
    bool found = false;
    double best = MeshHitLimit;
    for (int32_t i = 0; i < PolygonCount; ++i) {
        VECTOR_3D hitPoint, hitNormal;
        double t = 0.0;
        if (IntersectPolygon(Polygons[i], ray, hitPoint, hitNormal, t) && t < best) {
            best = t;
            normal = hitNormal;
            point = hitPoint;
            found = true;
        }
    }
    return found;
}
