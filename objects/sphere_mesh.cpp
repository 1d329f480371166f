#include <cmath>
#include <vector>

#include "objects/sphere.h"

namespace {

constexpr Extended Pi = 3.141592653589793238462643383279502884L;

// A latitude-longitude grid of n + 1 rows (pole to pole along y) and 2n
// columns; vertices are numbered column by column, from the lower pole up.
struct Grid {
    int32_t n;
    int32_t Columns() const { return 2 * n; }
    int32_t Index(int32_t row, int32_t column) const { return column * (n + 1) + row; }
    Extended Latitude(int32_t row) const { return Extended(row) / n * Pi - Pi / 2; }
    Extended Longitude(int32_t column) const { return Extended(column) / n * Pi; }
};

// The mesh lies around the origin, not around Center.
void SetVertices(OBJECT_3D& mesh, const Grid& grid, double radius) {
    mesh.SetVertexCount(grid.Columns() * (grid.n + 1));
    std::vector<VECTOR_3D> firstColumn(grid.n + 1);
    for (int32_t i = 0; i <= grid.n; ++i) {
        firstColumn[i] = {double(cosl(grid.Latitude(i)) * radius),
                          double(sinl(grid.Latitude(i)) * radius), 0.0};
    }
    for (int32_t j = 0; j < grid.Columns(); ++j) {
        const Extended longitude = grid.Longitude(j);
        for (int32_t i = 0; i <= grid.n; ++i) {
            const VECTOR_3D& p0 = firstColumn[i];
            const VECTOR_3D p = j == 0 ? p0
                                       : VECTOR_3D{double(cosl(longitude) * p0.x), p0.y,
                                                   double(sinl(longitude) * (-1) * p0.x)};
            mesh.SetVertex(grid.Index(i, j), p);
        }
    }
}

// Meridian edges up each column, and parallel edges to the next column on
// every row but the lower pole's; no edge joins two pole points.
void SetEdges(OBJECT_3D& mesh, const Grid& grid) {
    mesh.SetEdgeCount(grid.Columns() * (grid.Columns() - 1));
    int32_t e = 0;
    for (int32_t j = 0; j < grid.Columns(); ++j) {
        const int32_t next = (j + 1) % grid.Columns();
        for (int32_t i = 0; i < grid.n; ++i) {
            mesh.SetEdge(e++, grid.Index(i, j), grid.Index(i + 1, j));
            if (i != 0) mesh.SetEdge(e++, grid.Index(i, j), grid.Index(i, next));
        }
    }
}

// One face per grid cell, numbered j * n + i: triangles in the two pole bands,
// quadrilaterals between, each ordered so that its normal points outwards.
void SetPolygons(OBJECT_3D& mesh, const Grid& grid) {
    mesh.SetPolygonCount(2 * grid.n * grid.n);
    int32_t p = 0;
    for (int32_t j = 0; j < grid.Columns(); ++j) {
        const int32_t jn = (j + 1) % grid.Columns();
        for (int32_t i = 0; i < grid.n; ++i) {
            if (i == 0) {
                const int32_t face[] = {grid.Index(0, j), grid.Index(1, jn), grid.Index(1, j)};
                mesh.SetPolygon(p, 3, face);
            } else if (i == grid.n - 1) {
                const int32_t face[] = {grid.Index(i, j), grid.Index(i, jn), grid.Index(i + 1, j)};
                mesh.SetPolygon(p, 3, face);
            } else {
                const int32_t face[] = {grid.Index(i, j), grid.Index(i, jn), grid.Index(i + 1, jn),
                                        grid.Index(i + 1, j)};
                mesh.SetPolygon(p, 4, face);
            }
            ++p;
        }
    }
}

}  // namespace

void SPHERE::BuildMesh() {
    if (Segments <= 0) {  // no grid to build: the angles would divide by zero
        SetVertexCount(0);
        SetEdgeCount(0);
        SetPolygonCount(0);
        return;
    }
    const Grid grid{Segments};
    SetVertices(*this, grid, Radius);
    SetEdges(*this, grid);
    SetPolygons(*this, grid);
}
