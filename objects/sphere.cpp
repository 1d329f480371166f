#include "objects/sphere.h"

#include <cmath>

// With L = O - C the hit parameters solve a t^2 + 2 b t + c = 0, where
// a = D.D, b = L.D (the half coefficient) and c = L.L - R^2, so
// t = (-b +- sqrt(b^2 - a c)) / a. The entry t_near is taken when it lies ahead
// of the origin, else the exit t_far; a sphere with t_far < 0 is behind.
bool SPHERE::Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) {
    if (!IntersectPoint(ray, point)) return false;
    normal = NormalAt(point);
    return true;
}

bool SPHERE::IntersectPoint(const RAY& ray, VECTOR_3D& point) const {
    if (Radius == 0.0) return false;  // its normal would divide 0 by 0 at the centre
    const VECTOR_3D L = Subtract(ray.Origin, Center);
    const double a = double(Dot(ray.Direction, ray.Direction));
    const double b = double(Dot(L, ray.Direction));
    return PointFromCoefficients(ray, L, a, b, false, point);
}

// Along (0, 0, -1), a = 1 exactly and b = -L.z exactly (a zero b may differ in
// sign only, which no later step can tell), and a division by 1 is exact.
bool SPHERE::IntersectPointAlongNegativeZ(const RAY& ray, VECTOR_3D& point) const {
    if (Radius == 0.0) return false;
    const VECTOR_3D L = Subtract(ray.Origin, Center);
    return PointFromCoefficients(ray, L, 1.0, -L.z, true, point);
}

bool SPHERE::PointFromCoefficients(const RAY& ray, const VECTOR_3D& L, double a, double b,
                                   bool unitA, VECTOR_3D& point) const {
    const double c = double(Dot(L, L) - Extended(Radius) * Radius);
    const double disc = double(Extended(b) * b - Extended(a) * c);
    if (!(disc >= 0.0)) return false;

    const double s = double(sqrtl(disc));
    const Extended farNumerator = Extended(s) - b;
    const double tFar = double(unitA ? farNumerator : farNumerator / a);
    if (!(tFar >= 0.0)) return false;
    const Extended nearNumerator = -Extended(s) - b;
    const double tNear = double(unitA ? nearNumerator : nearNumerator / a);
    const double t = tNear > 0.0 ? tNear : tFar;

    point = Add(ray.Origin, Scale(t, ray.Direction));
    return true;
}

VECTOR_3D SPHERE::NormalAt(const VECTOR_3D& point) const {
    return Divide(Subtract(point, Center), Radius);
}
