#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "objects/object_3d.h"
#include "support/objects_test_support.h"

namespace {

// A unit square in the plane z = 0, counter-clockwise seen from +z.
class PolygonIntersect : public ::testing::Test {
  protected:
    PolygonIntersect() : square(8, 0, 1) {
        const VECTOR_3D corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int32_t i = 0; i < 4; ++i) square.SetVertex(i, corners[i]);
        const int32_t face[] = {0, 1, 2, 3};
        square.SetPolygon(0, 4, face);
    }

    bool HitOne(int32_t index, const RAY& ray) {
        double t = 0.0;
        return square.IntersectPolygon(square.Polygons[index], ray, point, normal, t);
    }

    OBJECT_3D square;
    VECTOR_3D point = Untouched, normal = Untouched;
};

struct PolygonCase {
    const char* name;
    RAY ray;
    bool hit;
    double t;
    VECTOR_3D point;
};

const PolygonCase PolygonCases[] = {
    {"centre", {{0.5, 0.5, 5}, {0, 0, -1}}, true, 5, {0.5, 0.5, 0}},
    {"oblique", {{0, 0, 2}, {0.25, 0.25, -1}}, true, 2, {0.5, 0.5, 0}},
    {"onEdge", {{1, 0.5, 5}, {0, 0, -1}}, true, 5, {1, 0.5, 0}},
    {"atVertex", {{1, 1, 5}, {0, 0, -1}}, true, 5, {1, 1, 0}},
    {"originInPlaneFromFront", {{0.5, 0.5, 0}, {0, 0, -1}}, true, 0, {0.5, 0.5, 0}},
    {"outside", {{1.5, 0.5, 5}, {0, 0, -1}}, false, 5, {1.5, 0.5, 0}},
    {"backFace", {{0.5, 0.5, -5}, {0, 0, 1}}, false, 0, {}},
    {"parallel", {{0.5, 0.5, 5}, {1, 0, 0}}, false, 0, {}},
    {"inPlane", {{0.5, 0.5, 0}, {1, 0, 0}}, false, 0, {}},
    {"planeBehind", {{0.5, 0.5, -5}, {0, 0, -1}}, false, -5, {}},
};

TEST_F(PolygonIntersect, Cases) {
    for (const PolygonCase& c : PolygonCases) {
        SCOPED_TRACE(c.name);
        point = normal = Untouched;
        double t = -1.0;
        EXPECT_EQ(square.IntersectPolygon(square.Polygons[0], c.ray, point, normal, t), c.hit);
        if (c.hit || c.t != 0) {
            EXPECT_EQ(t, c.t);
        }
        if (c.hit || c.t > 0) ExpectVector(point, c.point.x, c.point.y, c.point.z);
        VECTOR_3D meshPoint = Untouched, meshNormal = Untouched;
        EXPECT_EQ(square.Intersect(c.ray, meshPoint, meshNormal), c.hit);
        if (c.hit) {
            ExpectVector(meshPoint, c.point.x, c.point.y, c.point.z);
            ExpectVector(meshNormal, 0, 0, 1);
        } else {
            ExpectUntouched(meshPoint);
            ExpectUntouched(meshNormal);
        }
    }
}

TEST_F(PolygonIntersect, SetPolygonCopiesIndicesAndComputesNormal) {
    int32_t face[] = {0, 1, 2};
    square.SetPolygon(0, 3, face);
    face[2] = 7;
    EXPECT_EQ(square.Polygons[0].IndexCount, 3);
    EXPECT_EQ(square.Polygons[0].Indices[2], 2);
    ExpectVector(square.Polygons[0].Normal, 0, 0, 1);

    square.SetVertex(4, {0, 3, 4});  // normal (0, -4, 3) before normalising
    const int32_t tilted[] = {0, 1, 4};
    square.SetPolygon(0, 3, tilted);
    ExpectVector(square.Polygons[0].Normal, 0, -0.8, 0.6);
}

// Edge values (-2, 0, 1): only the last and the first have opposite signs.
TEST_F(PolygonIntersect, OutsideAcrossTheClosingPair) {
    const int32_t triangle[] = {0, 1, 3};
    square.SetPolygon(0, 3, triangle);
    EXPECT_FALSE(HitOne(0, {{-1, 2, 5}, {0, 0, -1}}));
    EXPECT_TRUE(HitOne(0, {{0.5, 0.5, 5}, {0, 0, -1}}));
}

TEST_F(PolygonIntersect, HitLimitOfTheMesh) {
    const RAY atLimit{{0.5, 0.5, 9999}, {0, 0, -1}};
    EXPECT_TRUE(HitOne(0, atLimit));
    EXPECT_FALSE(square.Intersect(atLimit, point, normal));
    EXPECT_TRUE(square.Intersect({{0.5, 0.5, 9998.5}, {0, 0, -1}}, point, normal));
    ExpectVector(point, 0.5, 0.5, 0);
}

// The square (z = 0) and a face tilted about y = 0.5 meet the ray at the same
// t; a third face at z = 1 lies nearer.
TEST_F(PolygonIntersect, NearestWinsAndLowerIndexWinsTies) {
    const VECTOR_3D extra[] = {{0, 0, 0.5}, {1, 0, 0.5}, {1, 1, -0.5}, {0, 1, -0.5}};
    for (int32_t i = 0; i < 4; ++i) square.SetVertex(4 + i, extra[i]);
    const int32_t flat[] = {0, 1, 2, 3}, tilted[] = {4, 5, 6, 7};
    const RAY ray{{0.5, 0.5, 5}, {0, 0, -1}};
    const double tilt = 1 / std::sqrt(2.0);

    square.SetPolygonCount(2);
    square.SetPolygon(0, 4, flat);
    square.SetPolygon(1, 4, tilted);
    ASSERT_TRUE(square.Intersect(ray, point, normal));
    ExpectVector(normal, 0, 0, 1);

    square.SetPolygon(0, 4, tilted);
    square.SetPolygon(1, 4, flat);
    ASSERT_TRUE(square.Intersect(ray, point, normal));
    ExpectVector(point, 0.5, 0.5, 0);
    ExpectVector(normal, 0, tilt, tilt);

    for (int32_t i = 4; i < 8; ++i) square.SetVertex(i, Add(square.Vertices[i - 4], {0, 0, 1}));
    ASSERT_TRUE(square.Intersect(ray, point, normal));
    ExpectVector(point, 0.5, 0.5, 1);
}

// Moving the third vertex makes the triangle stand in the plane y = 0. The
// plane test follows at once; the stored normal (0, 0, 1) now lies in the
// plane, so the inside test passes a point far outside until the hit
// refreshes the normal.
TEST_F(PolygonIntersect, MovedVertex) {
    const int32_t face[] = {0, 1, 3};
    square.SetPolygon(0, 3, face);
    square.SetVertex(3, {0, 0, 1});
    ExpectVector(square.Polygons[0].Normal, 0, 0, 1);

    const RAY ray{{5, -5, 5}, {0, 1, 0}};
    ASSERT_TRUE(HitOne(0, ray));
    ExpectVector(point, 5, 0, 5);
    ExpectVector(normal, 0, -1, 0);
    ExpectVector(square.Polygons[0].Normal, 0, -1, 0);
    EXPECT_FALSE(HitOne(0, ray));
    EXPECT_TRUE(HitOne(0, {{0.25, -5, 0.25}, {0, 1, 0}}));
}

struct DegenerateCase {
    const char* name;
    std::vector<int32_t> indices;
};

TEST_F(PolygonIntersect, DegeneratePolygonsAreNeverHitWithoutFaults) {
    square.SetVertex(4, {2, 2, 0});  // on the diagonal through vertices 0 and 2
    const DegenerateCase cases[] = {
        {"noIndices", {}},
        {"twoIndices", {0, 1}},
        {"indexPastEnd", {0, 1, 8}},
        {"negativeIndex", {0, -1, 2}},
        {"laterIndexPastEnd", {0, 1, 2, 9}},
        {"collinear", {0, 2, 4}},
        {"repeatedVertex", {0, 1, 1, 2}},
    };
    const RAY ray{{0.5, 0.5, 5}, {0, 0, -1}};
    for (const DegenerateCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::feclearexcept(FE_ALL_EXCEPT);
        square.SetPolygon(0, int32_t(c.indices.size()), c.indices.data());
        point = normal = Untouched;
        EXPECT_FALSE(HitOne(0, ray));
        EXPECT_FALSE(square.Intersect(ray, point, normal));
        EXPECT_EQ(std::fetestexcept(FloatingPointFaults), 0);
        ExpectUntouched(point);
        ExpectUntouched(normal);
    }
}

// Defined on collinear vertices, the face has a zero normal; moving a vertex
// makes its plane real, yet the zero normal must not pass the whole plane.
TEST_F(PolygonIntersect, FaceDefinedWithoutANormalStaysUnhit) {
    square.SetVertex(4, {2, 2, 0});  // on the diagonal through vertices 0 and 2
    const int32_t face[] = {0, 2, 4};
    square.SetPolygon(0, 3, face);
    ExpectVector(square.Polygons[0].Normal, 0, 0, 0);
    square.SetVertex(4, {0, 1, 0});  // now the triangle (0, 0), (1, 1), (0, 1), facing +z
    for (const RAY& ray : {RAY{{0.25, 0.5, 5}, {0, 0, -1}}, RAY{{40, -30, 5}, {0, 0, -1}}}) {
        point = normal = Untouched;
        EXPECT_FALSE(HitOne(0, ray));
        EXPECT_FALSE(square.Intersect(ray, point, normal));
        ExpectUntouched(normal);
    }
}

TEST_F(PolygonIntersect, UndefinedShrunkOrRefusedPolygons) {
    const RAY ray{{0.5, 0.5, 5}, {0, 0, -1}};
    const int32_t face[] = {0, 1, 2};
    square.SetPolygon(0, -1, face);  // refused: the square stays
    square.SetPolygon(1, 3, face);   // outside the array: ignored
    EXPECT_EQ(square.Polygons[0].IndexCount, 4);
    EXPECT_TRUE(square.Intersect(ray, point, normal));

    square.SetVertexCount(3);  // vertex 3 of the square is gone
    EXPECT_FALSE(HitOne(0, ray));
    square.SetPolygonCount(3);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(HitOne(i, ray));
    EXPECT_EQ(std::fetestexcept(FloatingPointFaults), 0);
}

// A point a rounding error beside an edge: each edge value rounds once, after
// its subtraction. Rounding both scalar products first would call it inside.
TEST(PolygonPrecision, EdgeValueRoundsOnce) {
    OBJECT_3D triangle(3, 0, 1);
    triangle.SetVertex(0, {3.375, 2.875, 0});
    triangle.SetVertex(1, {0, -9.625, 0});
    triangle.SetVertex(2, {-4.625, 4, 0});
    const int32_t face[] = {0, 2, 1};
    triangle.SetPolygon(0, 3, face);
    VECTOR_3D point, normal;
    EXPECT_FALSE(triangle.Intersect({{1.9104878623012589, -2.5491190285138563, 7}, {0, 0, -1}},
                                    point, normal));
}

// The hit point is t times the direction plus the origin, rounded once per
// component; scaling first and then adding would round twice.
TEST(PolygonPrecision, PointRoundsOncePerComponent) {
    OBJECT_3D square(4, 0, 1);
    const VECTOR_3D corners[] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    for (int32_t i = 0; i < 4; ++i) square.SetVertex(i, corners[i]);
    const int32_t face[] = {0, 1, 2, 3};
    square.SetPolygon(0, 4, face);
    VECTOR_3D point, normal;
    ASSERT_TRUE(square.Intersect({{0.85367936640065478, 0.5, 15}, {-0.30130683509192102, 0, -1}},
                                 point, normal));
    ExpectVector(point, -3.6659231599781608, 0.5, 0);
}

}  // namespace
