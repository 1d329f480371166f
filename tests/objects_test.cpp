/*
 * Checks ray hits on SPHERE and the array bookkeeping of OBJECT_3D. The sphere cases come from a
 * table: for each row a fresh sphere is set up, one ray is shot, and the hit flag, point and
 * normal are compared. The resize tests call the setters and then read the public counts and
 * arrays, which shows when contents survive, when they are dropped and which calls are refused.
 * Where a miss must not write its outputs, they start as Untouched and are checked for that
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cfenv>

#include "objects/object_3d.h"
#include "objects/sphere.h"
#include "support/objects_test_support.h"

namespace {

// Rows that expect a miss leave point and normal empty, because the test then checks for untouched
// outputs and does not read these two fields.
struct SphereCase {
    const char* name;
    VECTOR_3D origin, direction, center;
    double radius;
    bool hit;
    VECTOR_3D point, normal;
};

// Values chosen so that every step is exact: the expected results are exact too.
const SphereCase SphereCases[] = {
    {"entry", {0, 0, 100}, {0, 0, -1}, {}, 20, true, {0, 0, 20}, {0, 0, 1}},
    {"inside", {0, 0, 0}, {0, 0, -1}, {}, 20, true, {0, 0, -20}, {0, 0, -1}},
    {"onSurfaceInwards", {0, 0, 20}, {0, 0, -1}, {}, 20, true, {0, 0, -20}, {0, 0, -1}},
    {"onSurfaceOutwards", {0, 0, 20}, {0, 0, 1}, {}, 20, true, {0, 0, 20}, {0, 0, 1}},
    {"tangent", {20, 0, 100}, {0, 0, -1}, {}, 20, true, {20, 0, 0}, {1, 0, 0}},
    {"behind", {0, 0, 100}, {0, 0, 1}, {}, 20, false, {}, {}},
    {"beside", {30, 0, 100}, {0, 0, -1}, {}, 20, false, {}, {}},
    {"unnormalisedDirection", {0, 0, 100}, {0, 0, -4}, {}, 20, true, {0, 0, 20}, {0, 0, 1}},
    {"negativeRadius", {0, 0, 100}, {0, 0, -1}, {}, -20, true, {0, 0, 20}, {0, 0, -1}},
    {"offCentre", {5, -3, 10}, {0, 0, -1}, {5, -3, 2}, 1, true, {5, -3, 3}, {0, 0, 1}},
    {"radiusZeroThroughCentre", {0, 0, 100}, {0, 0, -1}, {}, 0, false, {}, {}},
    {"radiusZeroBeside", {1, 0, 100}, {0, 0, -1}, {}, 0, false, {}, {}},
};

// In "entry" the ray starts at z = 100 and meets the radius 20 sphere at t = 80, so z = 20. With
// direction -4 the same point is reached at t = 20, so the hit may not depend on the direction's
// length.
TEST(SphereIntersect, Cases) {
    for (const SphereCase& c : SphereCases) {
        SCOPED_TRACE(c.name);
        SPHERE sphere;
        sphere.SetCenter(c.center);
        sphere.SetRadius(c.radius);
        // Reset for each row, so values written by an earlier hit cannot hide a write during a
        // miss.
        VECTOR_3D point = Untouched, normal = Untouched;
        // The exception flags are sticky: they are cleared just before the call and read just
        // after it, so only faults raised by Intersect count.
        std::feclearexcept(FE_ALL_EXCEPT);
        const bool hit = sphere.Intersect({c.origin, c.direction}, point, normal);
        EXPECT_EQ(std::fetestexcept(FloatingPointFaults), 0);
        // A wrong flag ends the whole test here, since the checks below choose their branch by the
        // expected result.
        ASSERT_EQ(hit, c.hit);
        if (c.hit) {
            ExpectVector(point, c.point.x, c.point.y, c.point.z);
            ExpectVector(normal, c.normal.x, c.normal.y, c.normal.z);
        } else {
            ExpectUntouched(point);
            ExpectUntouched(normal);
        }
    }
}

// An exact tangent stays a hit only when c = L.L - R.R rounds once, after the
// subtraction; rounding L.L and R.R on their own loses the point of contact.
TEST(SphereIntersect, TangentDependsOnOneRounding) {
    const double radius = 30.772304632537619;
    SPHERE sphere;
    sphere.SetRadius(radius);
    VECTOR_3D point, normal;
    // The origin is 181 above the centre and one radius to the side, so the squared
    // half-coefficient is 181 * 181 = 32761. The discriminant is zero only if c is 32761 as well;
    // a slightly larger c makes it negative and turns the hit into a miss.
    ASSERT_TRUE(sphere.Intersect({{radius, 0, 181}, {0, 0, -1}}, point, normal));
    ExpectVector(point, radius, 0, 0);
    ExpectVector(normal, 1, 0, 0);
}

TEST(SphereIntersect, DefaultsAndMeshIgnored) {
    SPHERE sphere;
    ExpectVector(sphere.GetCenter(), 0, 0, 0);
    EXPECT_EQ(sphere.GetRadius(), 20.0);
    EXPECT_EQ(sphere.GetSegments(), 20);
    ExpectVector(sphere.GetColor(), 255.0, 255.0, 255.0);
    // A new sphere owns no mesh until BuildMesh is called.
    EXPECT_EQ(sphere.VertexCount + sphere.EdgeCount + sphere.PolygonCount, 0);

    // The exact test gives the exact pole; a mesh hit would not.
    sphere.BuildMesh();
    VECTOR_3D point, normal;
    ASSERT_TRUE(sphere.Intersect({{0, 0, 100}, {0, 0, -1}}, point, normal));
    ExpectVector(point, 0, 0, 20);
    ExpectVector(normal, 0, 0, 1);
}

TEST(ObjectResize, DefaultsAndConstructorCounts) {
    OBJECT_3D empty;
    EXPECT_EQ(empty.VertexCount, 0);
    EXPECT_EQ(empty.EdgeCount, 0);
    EXPECT_EQ(empty.PolygonCount, 0);
    EXPECT_FALSE(empty.Vertices || empty.Edges || empty.Polygons);
    ExpectVector(empty.GetColor(), 255.0, 255.0, 255.0);
    // Without arrays the intersection must report a miss and leave both outputs alone.
    VECTOR_3D point = Untouched, normal = Untouched;
    EXPECT_FALSE(empty.Intersect({{0, 0, 10}, {0, 0, -1}}, point, normal));
    ExpectUntouched(point);
    ExpectUntouched(normal);

    OBJECT_3D sized(3, 2, 1);
    EXPECT_EQ(sized.VertexCount, 3);
    EXPECT_EQ(sized.EdgeCount, 2);
    EXPECT_EQ(sized.PolygonCount, 1);
    EXPECT_TRUE(sized.Vertices && sized.Edges && sized.Polygons);
    EXPECT_FALSE(sized.Polygons[0].Indices);  // undefined until SetPolygon
}

TEST(ObjectResize, SameCountKeepsNewCountDiscardsZeroReleases) {
    OBJECT_3D object(3, 1, 1);
    object.SetVertex(2, {1, 2, 3});
    // The ends 4 and 5 lie beyond the three vertices, yet they are stored: SetEdge checks the
    // edge's own index, not its ends.
    object.SetEdge(0, 4, 5);
    const int32_t face[] = {0, 1, 2};
    object.SetPolygon(0, 3, face);

    EXPECT_TRUE(object.SetVertexCount(3));
    EXPECT_TRUE(object.SetEdgeCount(1));
    EXPECT_TRUE(object.SetPolygonCount(1));
    ExpectVector(object.Vertices[2], 1, 2, 3);
    EXPECT_EQ(object.Edges[0].Start, 4);
    EXPECT_EQ(object.Edges[0].End, 5);
    ASSERT_TRUE(object.Polygons[0].Indices);
    EXPECT_EQ(object.Polygons[0].Indices[2], 2);

    // Going from one polygon to two keeps nothing, so the face defined above is gone and both
    // entries are undefined.
    EXPECT_TRUE(object.SetPolygonCount(2));
    EXPECT_EQ(object.PolygonCount, 2);
    EXPECT_FALSE(object.Polygons[0].Indices || object.Polygons[1].Indices);

    // Zero is a valid count: the call succeeds and leaves a null array.
    EXPECT_TRUE(object.SetVertexCount(0));
    EXPECT_TRUE(object.SetPolygonCount(0));
    EXPECT_EQ(object.VertexCount + object.PolygonCount, 0);
    EXPECT_FALSE(object.Vertices || object.Polygons);
}

TEST(ObjectResize, RefusesNegativeCountsAndOutOfRangeIndices) {
    OBJECT_3D object(2, 1, 1);
    object.SetVertex(0, {1, 1, 1});
    object.SetEdge(0, 0, 1);
    EXPECT_FALSE(object.SetVertexCount(-1));
    EXPECT_FALSE(object.SetEdgeCount(-5));
    EXPECT_FALSE(object.SetPolygonCount(-1));
    // A refused count changes neither the stored count nor the contents.
    EXPECT_EQ(object.VertexCount, 2);
    EXPECT_EQ(object.EdgeCount, 1);
    EXPECT_EQ(object.PolygonCount, 1);
    ExpectVector(object.Vertices[0], 1, 1, 1);

    object.SetVertex(-1, {9, 9, 9});
    // With two vertices, index 2 is the first one past the end. Such writes are dropped silently.
    object.SetVertex(2, {9, 9, 9});
    object.SetEdge(-1, 7, 7);
    object.SetEdge(1, 7, 7);
    ExpectVector(object.Vertices[0], 1, 1, 1);
    // Vertex 1 was never set, so this also shows that new vertices start at zero.
    ExpectVector(object.Vertices[1], 0, 0, 0);
    EXPECT_EQ(object.Edges[0].Start, 0);
    EXPECT_EQ(object.Edges[0].End, 1);
}

TEST(ObjectResize, ColorIsStoredUnchanged) {
    OBJECT_3D object;
    // Values below 0 and above 255 must come back as given, without clamping.
    object.SetColor({1.5, -0.25, 300.0});
    ExpectVector(object.GetColor(), 1.5, -0.25, 300.0);
}

}  // namespace
