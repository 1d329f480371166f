#include "tracer/shading_bounds.h"

#include <cmath>

#include "tracer/culling_bounds.h"
#include "tracer/shading.h"

namespace {

// u: the unit roundoff of double. A value computed in Extended and rounded to
// double carries at most 1.01 u; one double operation at most u.
constexpr double kUnit = 0x1p-53;
// Underflow costs at most this much absolutely in any step.
constexpr double kTiny = 0x1p-1000;

constexpr double kMaxColorMagnitude = 0x1p16;
constexpr int32_t kMaxExponent = 1000;

// The differences between the two sides' values, derived for |N| within 1%
// of 1 and unit vectors on the double side within kUnitDifference per axis of
// Normalize's (ApproximateUnit: 2.7 u + 4.1 u, the shadow bounds' direction
// from the light: 11 u); every constant is at least twice what the steps need.
constexpr double kUnitDifference = 16 * kUnit;
// a = N . L: |N|_1 kUnitDifference plus the rounding of both dot products (33 u).
constexpr double kCosineDifference = 64 * kUnit;
// R = 2 a N - L within 2.5 kCosineDifference per axis, its unit vector within
// 1.5 sqrt(3) times that (|R| > 0.7) plus rounding, and b = V . R within
// |V|_1 times that plus the rounding and V's own difference (23 kCosineDifference).
constexpr double kMirrorCosineDifference = 32 * kCosineDifference;

// b^n by repeated squaring: within 1.01 n u of the true power, relatively,
// and kTiny absolutely where it underflows.
double Power(double base, int32_t exponent) {
    double result = 1.0;
    double square = base;
    while (true) {
        if (exponent & 1) result *= square;
        exponent >>= 1;
        if (exponent == 0) return result;
        square *= square;
    }
}

bool ColorWithinBounds(const VECTOR_3D& color) {
    return WithinMagnitude(color, kMaxColorMagnitude);
}

double Dot3(const VECTOR_3D& a, const VECTOR_3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

VECTOR_3D Absolute(const VECTOR_3D& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The bound after one rounded operation on each side whose exact inputs lie
// within inherited of the double ones: the exact side rounds a value at most
// inherited above the result, the double side the result itself.
double Grown(double inherited, double result) {
    return inherited * (1 + 4 * kUnit) + 4 * kUnit * std::fabs(result);
}

}  // namespace

bool ShadingBoundsHold(const SceneTables& scene, int32_t specularExponent) {
    if (specularExponent < 1 || specularExponent > kMaxExponent) return false;
    for (const auto& object : scene.Objects) {
        if (!ColorWithinBounds(object->GetColor())) return false;
    }
    for (const LIGHT& light : scene.Lights) {
        if (!ColorWithinBounds(light.Color)) return false;
    }
    return true;
}

bool NormalWithinBounds(const VECTOR_3D& normal) {
    if (!WithinMagnitude(normal, 1.01)) return false;
    const double squaredLength = Dot3(normal, normal);
    return squaredLength >= 0.98 && squaredLength <= 1.02;
}

// The squared length stays far from overflow and underflow, so it is within
// 3 u of the true one, and each component ends within 4.1 u of the true
// direction's; Normalize, its squared length nonzero and finite, cannot fault.
bool ApproximateUnit(const VECTOR_3D& v, VECTOR_3D& unit) {
    if (!WithinMagnitude(v, 0x1p400)) return false;
    const double squaredLength = Dot3(v, v);
    if (!(squaredLength >= 0x1p-900)) return false;
    const double inverseLength = 1.0 / std::sqrt(squaredLength);
    unit = {v.x * inverseLength, v.y * inverseLength, v.z * inverseLength};
    return true;
}

// The same steps as LightTerm, in double. The signs of a and b decide which
// parts are added: where the double value is within its difference of 0, the
// exact one could have the other sign.
bool ApproximateLightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                          const VECTOR_3D& lightColor, int32_t specularExponent, VECTOR_3D& term) {
    // A faulted Normalize leaves infinities or NaN: no comparison may see them.
    if (!WithinMagnitude(L, 1.01) || !WithinMagnitude(V, 1.01)) return false;
    const double a = Dot3(N, L);
    if (!(std::fabs(a) > kCosineDifference)) return false;
    term = {0.0, 0.0, 0.0};
    if (a > 0.0) {
        term = {a * lightColor.x * kDiffuseCoefficient.x, a * lightColor.y * kDiffuseCoefficient.y,
                a * lightColor.z * kDiffuseCoefficient.z};
    }

    const double twoA = 2.0 * a;
    VECTOR_3D R{twoA * N.x - L.x, twoA * N.y - L.y, twoA * N.z - L.z};
    const double squaredLength = Dot3(R, R);
    // |R| is 1 up to |N|'s distance from 1; Normalize(R) cannot fault here.
    if (!(squaredLength >= 0.5 && squaredLength <= 2.0)) return false;
    const double inverseLength = 1.0 / std::sqrt(squaredLength);
    R = {R.x * inverseLength, R.y * inverseLength, R.z * inverseLength};

    const double b = Dot3(V, R);
    if (!(std::fabs(b) > kMirrorCosineDifference)) return false;
    if (b > 0.0) {
        const double s = Power(b, specularExponent);
        term = {term.x + s * lightColor.x * kSpecularCoefficient.x,
                term.y + s * lightColor.y * kSpecularCoefficient.y,
                term.z + s * lightColor.z * kSpecularCoefficient.z};
    }
    return true;
}

// The specular power: |b| <= 1 + 64 u on both sides, so the powers of the two
// b differ by at most 1.01 n kMirrorCosineDifference. exp(ln(b) n) rounds the
// exponent to double, which moves the power by at most 1.1 u |ln(s)| s <= 1.1 u / e,
// and the rest of the exact side's rounding and the squaring here add under
// (2.2 + 1.01 n) u. The diffuse part differs by 0.6 |c| kCosineDifference plus
// its rounding; the sum and the coefficients' products add a few u |c| more.
VECTOR_3D LightTermError(const VECTOR_3D& lightColor, int32_t specularExponent) {
    const double n = double(specularExponent);
    const double powerDifference = 1.1 * n * kMirrorCosineDifference + (32 + 2 * n) * kUnit + kTiny;
    const double perUnitColor = 0.6 * kCosineDifference + 0.2 * powerDifference + 8 * kUnit;
    const VECTOR_3D magnitude = Absolute(lightColor);
    return {magnitude.x * perUnitColor + kTiny, magnitude.y * perUnitColor + kTiny,
            magnitude.z * perUnitColor + kTiny};
}

BoundedColor AddBounded(const BoundedColor& color, const VECTOR_3D& term,
                        const VECTOR_3D& termError) {
    BoundedColor sum;
    sum.Value = {color.Value.x + term.x, color.Value.y + term.y, color.Value.z + term.z};
    sum.Error = {Grown(color.Error.x + termError.x, sum.Value.x),
                 Grown(color.Error.y + termError.y, sum.Value.y),
                 Grown(color.Error.z + termError.z, sum.Value.z)};
    return sum;
}

BoundedColor MultiplyBounded(const BoundedColor& color, const VECTOR_3D& factor) {
    BoundedColor product;
    product.Value = {color.Value.x * factor.x, color.Value.y * factor.y, color.Value.z * factor.z};
    product.Error = {Grown(color.Error.x * std::fabs(factor.x), product.Value.x),
                     Grown(color.Error.y * std::fabs(factor.y), product.Value.y),
                     Grown(color.Error.z * std::fabs(factor.z), product.Value.z)};
    return product;
}
