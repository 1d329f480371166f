/*
 * Builds sphere meshes with different segment counts and checks their sizes, numbering, positions
 * and normals against values written out by hand. With n segments the mesh has 2n columns of n + 1
 * vertices from pole to pole, so a vertex index is column * (n + 1) + row, and the last column
 * joins up with column 0. Segments and radius are set first, then BuildMesh fills the arrays that
 * the checks read. Hits on the mesh are tested by naming the base class version of Intersect
 * explicitly.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <memory>
#include <vector>

#include "objects/object_3d.h"
#include "objects/sphere.h"
#include "support/objects_test_support.h"

namespace {

struct MeshCounts {
    int32_t segments, vertices, edges, polygons, triangles;
};

TEST(SphereMesh, Counts) {
    // For n segments there are 2n(n + 1) vertices, 2n * n polygons and 2n * n + 2n(n - 1) edges:
    // 20 gives 840, 800 and 800 + 760 = 1560. Two pole rows of 2n triangles make 80; with one
    // segment both poles share a single row, which leaves 2.
    const MeshCounts cases[] = {
        {20, 840, 1560, 800, 80}, {3, 24, 30, 18, 12}, {2, 12, 12, 8, 8}, {1, 4, 2, 2, 2}};
    for (const MeshCounts& c : cases) {
        SCOPED_TRACE(c.segments);
        SPHERE sphere;
        sphere.SetSegments(c.segments);
        sphere.BuildMesh();
        EXPECT_EQ(sphere.VertexCount, c.vertices);
        EXPECT_EQ(sphere.EdgeCount, c.edges);
        // Stops the test here on a wrong count, because the loop below indexes Polygons up to it.
        ASSERT_EQ(sphere.PolygonCount, c.polygons);
        int32_t triangles = 0;
        for (int32_t p = 0; p < sphere.PolygonCount; ++p) {
            const int32_t count = sphere.Polygons[p].IndexCount;
            EXPECT_TRUE(count == 3 || count == 4);
            triangles += count == 3;
        }
        EXPECT_EQ(triangles, c.triangles);
    }
}

void ExpectEdges(const SPHERE& sphere, const std::vector<EDGE>& expected) {
    // ASSERT leaves this helper but not the calling test; it keeps the loop from reading past the
    // end of expected.
    ASSERT_EQ(sphere.EdgeCount, int32_t(expected.size()));
    for (int32_t e = 0; e < sphere.EdgeCount; ++e) {
        EXPECT_EQ(sphere.Edges[e].Start, expected[e].Start) << "edge " << e;
        EXPECT_EQ(sphere.Edges[e].End, expected[e].End) << "edge " << e;
    }
}

// The caller must pass a p below PolygonCount; it is not checked here.
void ExpectFace(const SPHERE& sphere, int32_t p, const std::vector<int32_t>& expected) {
    const POLYGON& polygon = sphere.Polygons[p];
    ASSERT_EQ(polygon.IndexCount, int32_t(expected.size())) << "polygon " << p;
    for (int32_t i = 0; i < polygon.IndexCount; ++i)
        EXPECT_EQ(polygon.Indices[i], expected[i]) << "polygon " << p << " corner " << i;
}

std::unique_ptr<SPHERE> MeshedSphere(int32_t segments, double radius = 20.0) {
    auto sphere = std::make_unique<SPHERE>();
    sphere->SetSegments(segments);
    sphere->SetRadius(radius);
    sphere->BuildMesh();
    return sphere;
}

TEST(SphereMesh, OrderForTwoSegments) {
    const auto sphere = MeshedSphere(2);
    // Each column first gives its edges from row to row, with an edge to the next column after
    // each inner row is reached. The last edge, from 10 to 1, closes the ring.
    ExpectEdges(*sphere, {{0, 1},
                          {1, 2},
                          {1, 4},
                          {3, 4},
                          {4, 5},
                          {4, 7},
                          {6, 7},
                          {7, 8},
                          {7, 10},
                          {9, 10},
                          {10, 11},
                          {10, 1}});
    // Columns hold three vertices, so face 0 joins the pole 0 with row 1 of the next column, 4,
    // and of its own, 1.
    const std::vector<std::vector<int32_t>> faces = {{0, 4, 1},  {1, 4, 2},  {3, 7, 4},
                                                     {4, 7, 5},  {6, 10, 7}, {7, 10, 8},
                                                     {9, 1, 10}, {10, 1, 11}};
    for (int32_t p = 0; p < 8; ++p) ExpectFace(*sphere, p, faces[p]);

    // Rows at latitudes -pi/2, 0, pi/2; columns a quarter turn apart.
    EXPECT_EQ(sphere->Vertices[0].y, -20.0);
    EXPECT_EQ(sphere->Vertices[0].z, 0.0);
    // The bound is tight enough to need extended angles: the cosine of a double pi/2 is about
    // 6.1e-17, which times 20 is 1.2e-15.
    EXPECT_NEAR(sphere->Vertices[0].x, 0.0, 1e-15);
    ExpectVector(sphere->Vertices[1], 20, 0, 0);
    EXPECT_EQ(sphere->Vertices[2].y, 20.0);
    EXPECT_NEAR(sphere->Vertices[4].x, 0.0, 1e-15);
    EXPECT_EQ(sphere->Vertices[4].z, -20.0);
    EXPECT_EQ(sphere->Vertices[7].x, -20.0);
    EXPECT_EQ(sphere->Vertices[10].z, 20.0);
}

TEST(SphereMesh, OrderForOneSegment) {
    // Both rows are poles, so there is no inner row to give edges between the two columns.
    const auto sphere = MeshedSphere(1);
    ExpectEdges(*sphere, {{0, 1}, {2, 3}});
    ExpectFace(*sphere, 0, {0, 3, 1});
    ExpectFace(*sphere, 1, {2, 1, 3});
}

TEST(SphereMesh, OrderForTwentySegments) {
    const auto sphere = MeshedSphere(20);
    // Angles in extended precision: the poles sit about 1e-18 off the axis,
    // where double angles would leave them about 1e-15 off.
    ExpectVector(sphere->Vertices[0], -5.016557612668332e-19, -20, 0);
    // Rows are 180 / 20 = 9 degrees apart, so row 1 lies at -81 degrees: 20 * cos 81 = 3.13 and
    // -20 * sin 81 = -19.75. Vertex 22 is the same row one column on.
    ExpectVector(sphere->Vertices[1], 3.1286893008046173, -19.753766811902754, 0);
    ExpectVector(sphere->Vertices[22], 3.0901699437494741, -19.753766811902754,
                 -0.48943483704846424);
    ExpectVector(sphere->Vertices[430], -20, 0, 1.0033115225336664e-18);
    ExpectVector(sphere->Vertices[839], -4.9547954639562903e-19, 20, -7.8476250648126821e-20);
    EXPECT_EQ(sphere->Edges[2].Start, 1);  // first parallel edge, to column 1
    EXPECT_EQ(sphere->Edges[2].End, 22);
    EXPECT_EQ(sphere->Edges[1559].Start, 838);  // last one wraps to column 0
    EXPECT_EQ(sphere->Edges[1559].End, 19);
    ExpectFace(*sphere, 0, {0, 22, 1});
    // Faces are numbered column * 20 + row. Column 3, row 5 starts at vertex 3 * 21 + 5 = 68, and
    // the next column adds 21.
    ExpectFace(*sphere, 3 * 20 + 5, {68, 89, 90, 69});
    ExpectFace(*sphere, 799, {838, 19, 839});
    for (int32_t v = 0; v < sphere->VertexCount; ++v)
        EXPECT_NEAR(std::sqrt(double(Dot(sphere->Vertices[v], sphere->Vertices[v]))), 20.0, 1e-12);
}

TEST(SphereMesh, NormalsPointOutwards) {
    // One segment is left out: its faces join pole vertices alone and have no outward side.
    for (int32_t segments : {2, 3, 20}) {
        SCOPED_TRACE(segments);
        const auto sphere = MeshedSphere(segments);
        for (int32_t p = 0; p < sphere->PolygonCount; ++p) {
            const POLYGON& polygon = sphere->Polygons[p];
            // The sum is not divided by the corner count, since only the sign of the product
            // matters. It points outwards because the mesh is centred on the origin.
            VECTOR_3D centroid;
            for (int32_t i = 0; i < polygon.IndexCount; ++i)
                centroid = Add(centroid, sphere->Vertices[polygon.Indices[i]]);
            EXPECT_GT(Dot(polygon.Normal, centroid), 0) << "polygon " << p;
            EXPECT_NEAR(double(Dot(polygon.Normal, polygon.Normal)), 1.0, 1e-15);
        }
    }
}

TEST(SphereMesh, MeshHitFromOutsideIsOnTheNearSide) {
    const auto sphere = MeshedSphere(20);
    VECTOR_3D point, normal;
    // The facets nearest the ray tilt by half a step, 4.5 degrees, both ways, which gives a
    // normal.z of about 0.994. A hit on the far side would have z near -20.
    ASSERT_TRUE(sphere->OBJECT_3D::Intersect({{0.3, 0.2, 100}, {0, 0, -1}}, point, normal));
    EXPECT_GT(point.z, 19.9);
    EXPECT_LE(point.z, 20.0);
    EXPECT_GT(normal.z, 0.98);
}

void ExpectSameMesh(const SPHERE& a, const SPHERE& b) {
    ASSERT_EQ(a.VertexCount, b.VertexCount);
    for (int32_t v = 0; v < a.VertexCount; ++v)
        ExpectVector(a.Vertices[v], b.Vertices[v].x, b.Vertices[v].y, b.Vertices[v].z);
    ExpectEdges(a, std::vector<EDGE>(b.Edges.get(), b.Edges.get() + b.EdgeCount));
    ASSERT_EQ(a.PolygonCount, b.PolygonCount);
    for (int32_t p = 0; p < a.PolygonCount; ++p) {
        const POLYGON& polygon = b.Polygons[p];
        ExpectFace(a, p,
                   std::vector<int32_t>(polygon.Indices.get(),
                                        polygon.Indices.get() + polygon.IndexCount));
        ExpectVector(a.Polygons[p].Normal, polygon.Normal.x, polygon.Normal.y, polygon.Normal.z);
    }
}

TEST(SphereMesh, RebuildAndCentreDoNotChangeTheMesh) {
    const auto fresh = MeshedSphere(20);
    const auto again = MeshedSphere(20);
    again->BuildMesh();
    ExpectSameMesh(*again, *fresh);

    // Starts from a smaller mesh at another centre, so leftovers of the first build or a centre
    // added to the vertices would show.
    const auto moved = MeshedSphere(2);
    moved->SetCenter({100, -50, 3});
    moved->SetSegments(20);
    moved->BuildMesh();
    ExpectSameMesh(*moved, *fresh);
}

TEST(SphereMesh, NoSegmentsLeaveNoMesh) {
    for (int32_t segments : {0, -3}) {
        // Begins with a full mesh, so BuildMesh has to clear the old arrays and counts, not just
        // skip building.
        const auto sphere = MeshedSphere(20);
        sphere->SetSegments(segments);
        std::feclearexcept(FE_ALL_EXCEPT);
        sphere->BuildMesh();
        EXPECT_EQ(std::fetestexcept(FloatingPointFaults), 0);
        EXPECT_EQ(sphere->VertexCount + sphere->EdgeCount + sphere->PolygonCount, 0);
        EXPECT_FALSE(sphere->Vertices || sphere->Edges || sphere->Polygons);
    }
}

TEST(SphereMesh, RadiusZeroBuildsWithoutFaultsAndIsNeverHit) {
    // Cleared before the build, so the check below covers both building and intersecting.
    std::feclearexcept(FE_ALL_EXCEPT);
    const auto sphere = MeshedSphere(20, 0.0);
    VECTOR_3D point = Untouched, normal = Untouched;
    EXPECT_FALSE(sphere->OBJECT_3D::Intersect({{0, 0, 100}, {0, 0, -1}}, point, normal));
    EXPECT_EQ(std::fetestexcept(FloatingPointFaults), 0);
    EXPECT_EQ(sphere->PolygonCount, 800);
    ExpectUntouched(point);
    // All vertices coincide, so the faces have no area and normalizing their normal would divide 0
    // by 0; it must stay zero.
    ExpectVector(sphere->Polygons[0].Normal, 0, 0, 0);
}

}  // namespace
