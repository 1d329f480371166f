#pragma once

#include <cstdint>
#include <memory>

#include "geometry/ray.h"
#include "geometry/vector_3d.h"

// One edge of a mesh; nothing in the system reads edges, they complete the mesh.
struct EDGE {
    int32_t Start = 0;
    int32_t End = 0;
};

// One face of a mesh. An undefined polygon holds no index list.
struct POLYGON {
    int32_t IndexCount = 0;
    std::unique_ptr<int32_t[]> Indices;  // vertex indices in order around the face
    VECTOR_3D Normal;                    // unit normal from the first three vertices
};

// The base of every scene object: a polygon mesh, a colour and a virtual hit
// test. Objects are handled through pointers and never copied.
class OBJECT_3D {
  public:
    explicit OBJECT_3D(int32_t vertexCount = 0, int32_t edgeCount = 0, int32_t polygonCount = 0);
    virtual ~OBJECT_3D();

    OBJECT_3D(const OBJECT_3D&) = delete;
    OBJECT_3D& operator=(const OBJECT_3D&) = delete;

    // On a hit at t >= 0 writes the point and the surface normal there and
    // returns true; on a miss returns false and leaves both unchanged.
    virtual bool Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal);

    // Resizing to a new count discards the old contents; the new elements are
    // undefined until set. A negative count is refused and changes nothing.
    bool SetVertexCount(int32_t n);
    bool SetEdgeCount(int32_t n);
    bool SetPolygonCount(int32_t n);

    // An index outside the array changes nothing.
    void SetVertex(int32_t index, const VECTOR_3D& position);
    void SetEdge(int32_t index, int32_t start, int32_t end);

    void SetColor(const VECTOR_3D& color) { Color = color; }
    VECTOR_3D GetColor() const { return Color; }

    // Copies the indices and computes the normal. An index outside the array or
    // a negative count changes nothing.
    void SetPolygon(int32_t index, int32_t count, const int32_t* indices);
    // A face with fewer than three usable vertices or collinear first ones
    // gets the zero normal and is never hit.
    void ComputeNormal(POLYGON& polygon);
    // A front-face hit at t >= 0 inside the face; writes t and the point also
    // on some misses, and refreshes the stored normal on a hit.
    bool IntersectPolygon(POLYGON& polygon, const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal,
                          double& t);

    int32_t VertexCount = 0;
    int32_t EdgeCount = 0;
    int32_t PolygonCount = 0;
    std::unique_ptr<VECTOR_3D[]> Vertices;
    std::unique_ptr<EDGE[]> Edges;
    std::unique_ptr<POLYGON[]> Polygons;
    VECTOR_3D Color{255.0, 255.0, 255.0};  // 255, not 1.0: the default of a new object
};
