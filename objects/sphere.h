#pragma once

#include "objects/object_3d.h"

// A sphere with an exact hit test; it can also tessellate itself into the
// mesh it inherits, which its own hit test never uses.
class SPHERE : public OBJECT_3D {
  public:
    SPHERE() = default;
    ~SPHERE() override = default;

    bool Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) override;

    // Intersect in two steps, for searches that need the normal of one hit
    // only: the hit point, and the normal at a point it gave.
    bool IntersectPoint(const RAY& ray, VECTOR_3D& point) const;
    VECTOR_3D NormalAt(const VECTOR_3D& point) const;

    // IntersectPoint for a ray whose direction is (0, 0, -1), with +-0 across:
    // the same point for a sphere and ray of finite values, fewer steps.
    bool IntersectPointAlongNegativeZ(const RAY& ray, VECTOR_3D& point) const;

    virtual void BuildMesh();

    void SetCenter(const VECTOR_3D& center) { Center = center; }
    void SetRadius(double radius) { Radius = radius; }
    void SetSegments(int32_t count) { Segments = count; }

    const VECTOR_3D& GetCenter() const { return Center; }
    double GetRadius() const { return Radius; }
    int32_t GetSegments() const { return Segments; }

  private:
    bool PointFromCoefficients(const RAY& ray, const VECTOR_3D& L, double a, double b, bool unitA,
                               VECTOR_3D& point) const;

    VECTOR_3D Center;       // (0, 0, 0) by default
    double Radius = 20.0;   // only its square enters the hit test; its sign, the normal
    int32_t Segments = 20;  // latitude bands of the tessellation
};
