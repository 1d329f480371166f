#include "objects/object_3d.h"

#include <new>

namespace {

// The one resize rule of the three arrays: the same count keeps the contents,
// any other count releases the array and allocates a fresh, undefined one.
template <typename Element>
bool Resize(int32_t n, int32_t& count, std::unique_ptr<Element[]>& array) {
    if (n < 0) return false;
    if (n == count) return true;
    array.reset();
    count = 0;
    if (n == 0) return true;
    array.reset(new (std::nothrow) Element[n]);
    if (!array) return false;
    count = n;
    return true;
}

}  // namespace

OBJECT_3D::OBJECT_3D(int32_t vertexCount, int32_t edgeCount, int32_t polygonCount) {
    SetVertexCount(vertexCount);
    SetEdgeCount(edgeCount);
    SetPolygonCount(polygonCount);
}

OBJECT_3D::~OBJECT_3D() {
    SetVertexCount(0);
    SetEdgeCount(0);
    SetPolygonCount(0);
}

bool OBJECT_3D::SetVertexCount(int32_t n) {
    return Resize(n, VertexCount, Vertices);
}
bool OBJECT_3D::SetEdgeCount(int32_t n) {
    return Resize(n, EdgeCount, Edges);
}
bool OBJECT_3D::SetPolygonCount(int32_t n) {
    return Resize(n, PolygonCount, Polygons);
}

void OBJECT_3D::SetVertex(int32_t index, const VECTOR_3D& position) {
    if (index < 0 || index >= VertexCount) return;
    Vertices[index] = position;
}

void OBJECT_3D::SetEdge(int32_t index, int32_t start, int32_t end) {
    if (index < 0 || index >= EdgeCount) return;
    Edges[index] = EDGE{start, end};
}
