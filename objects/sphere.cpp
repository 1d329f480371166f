#include "objects/sphere.h"

#include <cmath>

// With L = O - C the hit parameters solve a t^2 + 2 b t + c = 0, where
// a = D.D, b = L.D (the half coefficient) and c = L.L - R^2, so
// t = (-b +- sqrt(b^2 - a c)) / a. The entry t_near is taken when it lies ahead
// of the origin, else the exit t_far; a sphere with t_far < 0 is behind.
bool SPHERE::Intersect(const RAY& ray, VECTOR_3D& point, VECTOR_3D& normal) {
    if (Radius == 0.0) return false;  // its normal would divide 0 by 0 at the centre

    const VECTOR_3D& O = ray.Origin;
    const VECTOR_3D& D = ray.Direction;
    const VECTOR_3D L = Subtract(O, Center);
    const double a = double(Dot(D, D));
    const double b = double(Dot(L, D));
    const double c = double(Dot(L, L) - Extended(Radius) * Radius);

    const double disc = double(Extended(b) * b - Extended(a) * c);
    if (!(disc >= 0.0)) return false;

    const double s = double(sqrtl(disc));
    const double tFar = double((Extended(s) - b) / a);
    if (!(tFar >= 0.0)) return false;
    const double tNear = double((-Extended(s) - b) / a);
    const double t = tNear > 0.0 ? tNear : tFar;

    point = Add(O, Scale(t, D));
    normal = Divide(Subtract(point, Center), Radius);
    return true;
}
