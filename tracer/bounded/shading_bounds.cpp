#include "tracer/bounded/shading_bounds.h"

#include <algorithm>
#include <cmath>

#include "tracer/rounding.h"
#include "tracer/shading.h"

namespace {

constexpr double kMaxColorMagnitude = 0x1p16;
constexpr int32_t kMaxBoundedExponent = 1000;

// The differences between the two sides' values, derived for |N| within 1%
// of 1 and unit vectors on the double side within kUnitDifference per axis of
// Normalize's (ApproximateUnit: 2.7 u + 4.1 u, the shadow bounds' direction
// from the light: 11 u); every constant is at least twice what the steps need.
constexpr double kUnitDifference = Roundoffs(16);
// a = N . L: |N|_1 kUnitDifference plus the rounding of both dot products (33 u).
constexpr double kCosineDifference = Roundoffs(64);
// R = 2 a N - L within 2.5 kCosineDifference per axis, its unit vector within
// 1.5 sqrt(3) times that (|R| > 0.7) plus rounding, and b = V . R within
// |V|_1 times that plus the rounding and V's own difference (23 kCosineDifference).
constexpr double kMirrorCosineDifference = 32 * kCosineDifference;

// 1 / sqrt(s) within 1.01 u, relatively, for s in [0.5, 2]. Near 1, where
// the squared length of a mirror direction of unit vectors lies, one step of
// Newton's iteration from 1 gives it without the square root and the
// division: for s = 1 + e with |e| <= 2^-30, 1.5 - s / 2 = 1 - e / 2 lies
// within 3 e^2 / 8 < 2^-61 of 1 / sqrt(s), s / 2 is exact and the difference
// is rounded once. Elsewhere the square root and the division are rounded
// once each.
double InverseSquareRoot(double s) {
    constexpr double kNearOne = 0x1p-30;
    if (s >= 1.0 - kNearOne && s <= 1.0 + kNearOne) return 1.5 - 0.5 * s;
    return 1.0 / std::sqrt(s);
}

bool ColorWithinBounds(const VECTOR_3D& color) {
    return WithinMagnitude(color, kMaxColorMagnitude);
}

VECTOR_3D Absolute(const VECTOR_3D& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

}  // namespace

bool ShadingBoundsHold(const SceneTables& scene, int32_t specularExponent) {
    if (specularExponent < 1 || specularExponent > kMaxBoundedExponent) return false;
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
    const double squaredLength = DoubleDot(normal, normal);
    return squaredLength >= 0.98 && squaredLength <= 1.02;
}

// The squared length stays far from overflow and underflow, so it is within
// 3 u of the true one, and each component ends within 4.1 u of the true
// direction's; Normalize, its squared length nonzero and finite, cannot fault.
Certain<VECTOR_3D> ApproximateUnit(const VECTOR_3D& v) {
    if (!WithinMagnitude(v, 0x1p400)) return kNotCertain;
    const double squaredLength = DoubleDot(v, v);
    if (!(squaredLength >= 0x1p-900)) return kNotCertain;
    const double inverseLength = 1.0 / std::sqrt(squaredLength);
    return VECTOR_3D{v.x * inverseLength, v.y * inverseLength, v.z * inverseLength};
}

// The same steps as LightTerm, in double. The signs of a and b decide which
// parts are added: where the double value is within its difference of 0, the
// exact one could have the other sign.
Certain<VECTOR_3D> ApproximateLightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                                        const VECTOR_3D& lightColor, int32_t specularExponent) {
    // A faulted Normalize leaves infinities or NaN: no comparison may see them.
    if (!WithinMagnitude(L, 1.01) || !WithinMagnitude(V, 1.01)) return kNotCertain;
    const double a = DoubleDot(N, L);
    if (!(std::fabs(a) > kCosineDifference)) return kNotCertain;
    VECTOR_3D term{0.0, 0.0, 0.0};
    if (a > 0.0) {
        term = {a * lightColor.x * kDiffuseCoefficient.x, a * lightColor.y * kDiffuseCoefficient.y,
                a * lightColor.z * kDiffuseCoefficient.z};
    }

    const double twoA = 2.0 * a;
    VECTOR_3D R{twoA * N.x - L.x, twoA * N.y - L.y, twoA * N.z - L.z};
    const double squaredLength = DoubleDot(R, R);
    // |R| is 1 up to |N|'s distance from 1; Normalize(R) cannot fault here.
    if (!(squaredLength >= 0.5 && squaredLength <= 2.0)) return kNotCertain;
    const double inverseLength = InverseSquareRoot(squaredLength);
    R = {R.x * inverseLength, R.y * inverseLength, R.z * inverseLength};

    const double b = DoubleDot(V, R);
    if (!(std::fabs(b) > kMirrorCosineDifference)) return kNotCertain;
    if (b > 0.0) {
        const double s = DoublePower(b, specularExponent);
        term = {term.x + s * lightColor.x * kSpecularCoefficient.x,
                term.y + s * lightColor.y * kSpecularCoefficient.y,
                term.z + s * lightColor.z * kSpecularCoefficient.z};
    }
    return term;
}

// The specular power: |b| <= 1 + 64 u on both sides, so the powers of the two
// b differ by at most 1.01 n kMirrorCosineDifference. exp(ln(b) n) rounds the
// exponent to double, which moves the power by at most 1.1 u |ln(s)| s <= 1.1 u / e,
// and the rest of the exact side's rounding and the squaring here add under
// (2.2 + 1.01 n) u. The diffuse part differs by 0.6 |c| kCosineDifference plus
// its rounding; the sum and the coefficients' products add a few u |c| more.
VECTOR_3D LightTermError(const VECTOR_3D& lightColor, int32_t specularExponent) {
    const double n = double(specularExponent);
    const double powerDifference =
        1.1 * n * kMirrorCosineDifference + Roundoffs(32 + 2 * n) + kUnderflowLoss;
    const double perUnitColor = 0.6 * kCosineDifference + 0.2 * powerDifference + Roundoffs(8);
    const VECTOR_3D magnitude = Absolute(lightColor);
    return {magnitude.x * perUnitColor + kUnderflowLoss,
            magnitude.y * perUnitColor + kUnderflowLoss,
            magnitude.z * perUnitColor + kUnderflowLoss};
}

// The loop's colour after each light: c <- c + T (where the light reaches),
// c <- c O, and while depth > 0 c <- c + 0.2 W. Both sides start from the same
// ambient colour; each step passes on what it inherits, times |O| for a
// product, and adds its light term's difference and both sides' rounding, at
// most 4 u |c| (a value the exact side rounds is within the bound of the
// double one). Unrolled, every contribution is multiplied by at most F^L
// (F = max(1, |O|) over all objects, L lights) and grown by at most
// (1 + 4 u)^(3 L), and every |c| stays below V = (A + sum |T| + 0.2 L |W|) F^L,
// with |T| <= 0.83 |light colour| and A the ambient colour. So the colour at a
// depth differs by at most
//   F^L (1 + 16 L u) (sum of the terms' differences + L Dw + 12 L u V),
// where Dw = 0.2 (1 + 4 u) E' + 0.8 u |W| is the weighted reflection's, E'
// the bound one depth down, and |W| at most the larger of its V and the
// background.
namespace {

double Magnitude(const VECTOR_3D& v, int channel) {
    return std::fabs(channel == 0 ? v.x : channel == 1 ? v.y : v.z);
}

// What a channel's bound takes from the scene, the same at every depth.
struct ChannelScene {
    double Filter = 1.0;           // F^L, grown by the rounding's (1 + 16 L u)
    double Terms = 0.0;            // sum of the largest |T|
    double TermDifferences = 0.0;  // sum of the light terms' bounds
};

// False where F^L is too large for the bound to be of use.
bool DescribeChannel(const SceneTables& scene, int32_t specularExponent, int channel,
                     ChannelScene& described) {
    constexpr double kLargestFilter = 0x1p40;
    double largestFactor = 1.0;
    for (const auto& object : scene.Objects) {
        largestFactor = std::max(largestFactor, Magnitude(object->GetColor(), channel));
    }
    double filter = 1.0;
    for (int32_t i = 0; i < scene.LightCount() && filter <= kLargestFilter; ++i) {
        filter *= largestFactor;
    }
    if (!(filter <= kLargestFilter)) return false;
    described.Filter = filter * (1 + 16 * double(scene.LightCount()) * kUnitRoundoff);
    for (const LIGHT& light : scene.Lights) {
        described.Terms += 0.83 * Magnitude(light.Color, channel);
        described.TermDifferences +=
            Magnitude(LightTermError(light.Color, specularExponent), channel);
    }
    return true;
}

// A channel's bound at one depth: the largest |c| and the difference.
struct ChannelBound {
    double Largest = 0.0;
    double Difference = 0.0;
};

// below: the bound one depth down, null at depth 0.
ChannelBound BoundChannel(const ChannelScene& described, double lightCount, int channel,
                          const ChannelBound* below) {
    double reflection = 0.0, reflectionDifference = 0.0;
    if (below != nullptr) {
        const double W = std::max(below->Largest, Magnitude(kBackgroundColor, channel));
        reflection = 0.2 * lightCount * W;
        reflectionDifference =
            lightCount * (0.2 * (1 + Roundoffs(4)) * below->Difference + 0.8 * kUnitRoundoff * W);
    }
    ChannelBound bound;
    bound.Largest =
        (Magnitude(AmbientTerm(), channel) + described.Terms + reflection) * described.Filter;
    bound.Difference = described.Filter * (described.TermDifferences + reflectionDifference +
                                           12 * lightCount * kUnitRoundoff * bound.Largest);
    return bound;
}

}  // namespace

bool LoopColorErrors(const SceneTables& scene, int32_t specularExponent, int32_t maxDepth,
                     std::vector<VECTOR_3D>& errors) {
    errors.clear();
    ChannelScene described[3];
    for (int channel = 0; channel < 3; ++channel) {
        if (!DescribeChannel(scene, specularExponent, channel, described[channel])) return false;
    }
    const double lightCount = double(scene.LightCount());
    ChannelBound bounds[3];
    for (int32_t depth = 0; depth <= maxDepth; ++depth) {
        double difference[3];
        for (int channel = 0; channel < 3; ++channel) {
            const ChannelBound below = bounds[channel];
            bounds[channel] =
                BoundChannel(described[channel], lightCount, channel, depth > 0 ? &below : nullptr);
            difference[channel] = bounds[channel].Difference;
        }
        errors.push_back({difference[0], difference[1], difference[2]});
    }
    return true;
}
