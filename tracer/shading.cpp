/*
 * Computes Phong's ambient, diffuse and specular colour terms channel by channel, with N, L and V
 * taken at the length given and only R normalized here.
 */
#include "tracer/shading.h"

#include <cmath>

namespace {
constexpr VECTOR_3D kAmbientFactorA{0.15, 0.15, 0.15};
constexpr VECTOR_3D kAmbientFactorB{0.1, 0.1, 0.1};
}  // namespace

VECTOR_3D AmbientTerm() {
    return Multiply(kAmbientFactorA, kAmbientFactorB);
}

VECTOR_3D LightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                    const VECTOR_3D& lightColor, int32_t specularExponent) {
    VECTOR_3D diffuse{0.0, 0.0, 0.0};
    VECTOR_3D specular{0.0, 0.0, 0.0};

    const double a = double(Dot(N, L));
    if (a > 0.0) diffuse = Multiply(Scale(a, lightColor), kDiffuseCoefficient);

    VECTOR_3D R = Subtract(Scale(double(kMirrorFactor * Extended(a)), N), L);
    Normalize(R);
    const double b = double(Dot(V, R));
    // The test also keeps zero and negative values from logl. With b 0.5 and exponent 2, exp(2 ln
    // 0.5) gives s = 0.25, and a larger exponent narrows the highlight.
    if (b > 0.0) {
        // b to the power of the exponent, as exp(ln(b) * exponent).
        const double exponentOfE = double(logl(b) * Extended(specularExponent));
        const double s = double(expl(exponentOfE));
        specular = Multiply(Scale(s, lightColor), kSpecularCoefficient);
    }
    return Add(diffuse, specular);
}

VECTOR_3D ReflectionWeight(VECTOR_3D color) {
    return Multiply(kSpecularCoefficient, color);
}
