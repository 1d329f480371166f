#pragma once

#include "objects/object_3d.h"

// A sphere with an exact hit test; it can also tessellate itself into the
// mesh it inherits, which its own hit test never uses.
class SPHERE : public OBJECT_3D {
public:
    SPHERE() = default;
    ~SPHERE() override = default;

    bool Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) override;
    virtual void BuildMesh();

    void SetCenter(const VECTOR_3D& center) { Center = center; }
    void SetRadius(double radius) { Radius = radius; }
    void SetSegments(int32_t count) { Segments = count; }

    const VECTOR_3D& GetCenter() const { return Center; }
    double GetRadius() const { return Radius; }
    int32_t GetSegments() const { return Segments; }

private:
    VECTOR_3D Center;      // (0, 0, 0) by default
    double Radius = 20.0;  // only its square enters the hit test; its sign, the normal
    int32_t Segments = 20; // latitude bands of the tessellation
};
