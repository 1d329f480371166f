#include "tracer/bounded/shading_bounds.h"

#include <algorithm>
#include <cmath>

#include "tracer/bounded/light_term.h"
#include "tracer/rounding.h"
#include "tracer/shading.h"

namespace {

constexpr double kMaxColorMagnitude = 0x1p16;
constexpr int32_t kMaxBoundedExponent = 1000;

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

// A faulted Normalize leaves infinities or NaN: no comparison may see them.
Certain<VECTOR_3D> ApproximateLightTerm(const VECTOR_3D& N, const VECTOR_3D& L, const VECTOR_3D& V,
                                        const VECTOR_3D& lightColor, int32_t specularExponent) {
    if (!WithinMagnitude(L, 1.01) || !WithinMagnitude(V, 1.01)) return kNotCertain;
    return ApproximateLightTermOfUnits(N, L, V, lightColor, specularExponent);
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
