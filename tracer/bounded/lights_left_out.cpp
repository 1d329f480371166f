#include "tracer/bounded/lights_left_out.h"

#include <cmath>

#include "tracer/rounding.h"
#include "tracer/shading.h"

// The loop at a hit with object colour O, L lights: c <- c + T_i where light i
// reaches, c <- c O, and while depth > 0 c <- c + 0.2 W. Take the exact loop
// twice, once with the lights left out as if shadowed (and the reflected
// colour W* traced the same way), once as it is. Both are within rounding of
// the same loop in real arithmetic on the same terms, which is linear in
// them: leaving light i out moves its colour by at most
// |T_i| |O|^(L - i) <= 0.83 |light colour| |O|^(L - i) (i from 0, the bound
// LoopColorErrors takes), and a reflected colour off by w moves it by at most
// 0.2 w (|O|^0 + ... + |O|^(L - 1)). Each exact loop rounds four values per
// light, each of at most V (LoopColorErrors' largest |c|) and passed on times
// at most F^L: 8.1 L u V F^L for both, less than the scene's bound at that
// depth. The bounded loop that leaves the lights out is within the scene's
// bound of the first exact loop, as it makes its decisions. So the colour
// lies within the scene's bound, twice, plus the widths here, of the exact
// loop's. The powers and sums below are rounded at most 3 L u away, L below
// 2^16, far inside the factor (1 + 2^-28); underflow costs 2^-900 per term.
namespace {

constexpr int32_t kMostLights = 1 << 16;
constexpr double kWidthGrowth = 1.0 + 0x1p-28;
constexpr double kUnderflowAllowance = 0x1p-900;
constexpr double kLargestGain = 0x1p60;  // beyond it a gain is taken as infinite

double Channel(const VECTOR_3D& v, int channel) {
    return std::fabs(channel == 0 ? v.x : channel == 1 ? v.y : v.z);
}

// How far light i's term can move the colour in a channel: infinite for a
// factor above 1, where it could only grow. Below it the power overflows
// nothing and is rounded at most 2 log2(exponent) times.
double Share(double term, double factor, int32_t exponent) {
    if (term == 0.0) return 0.0;
    if (!(factor <= 1.0)) return HUGE_VAL;
    return term * DoublePower(factor, exponent) * kWidthGrowth + kUnderflowAllowance;
}

// 0.2 (factor^0 + ... + factor^(L - 1)), infinite past kLargestGain.
double Gain(double factor, int32_t lightCount) {
    double sum = 0.0, power = 1.0;
    for (int32_t j = 0; j < lightCount; ++j) {
        sum += power;
        if (!(sum <= kLargestGain)) return HUGE_VAL;
        power *= factor;
    }
    return kSpecularCoefficient.x * sum * kWidthGrowth;
}

// The lights left out greedily from the first while every channel's width
// stays within the budget.
LightsLeftOut LeftOutAt(const SceneTables& scene, const VECTOR_3D& objectColor) {
    const int32_t lightCount = scene.LightCount();
    double widths[3] = {0.0, 0.0, 0.0};
    LightsLeftOut leftOut;
    for (int32_t i = 0; i < lightCount; ++i) {
        double next[3];
        bool fits = true;
        for (int channel = 0; channel < 3; ++channel) {
            const double term = 0.83 * Channel(scene.Lights[std::size_t(i)].Color, channel);
            next[channel] =
                widths[channel] + Share(term, Channel(objectColor, channel), lightCount - i);
            fits = fits && next[channel] <= kLeftOutWidth;
        }
        if (!fits) break;
        for (int channel = 0; channel < 3; ++channel) widths[channel] = next[channel];
        leftOut.Count = i + 1;
    }
    leftOut.Width = {widths[0], widths[1], widths[2]};
    return leftOut;
}

}  // namespace

// Empty where no light is left out anywhere: no reflected colour is then
// wider than its bound either.
std::vector<LightsLeftOut> LightsLeftOutByObject(const SceneTables& scene) {
    std::vector<LightsLeftOut> byObject;
    if (scene.LightCount() > kMostLights) return byObject;
    bool any = false;
    byObject.resize(scene.Objects.size());
    for (std::size_t k = 0; k < scene.Objects.size(); ++k) {
        byObject[k] = LeftOutAt(scene, scene.Objects[k]->GetColor());
        any = any || byObject[k].Count > 0;
    }
    if (!any) return {};
    for (std::size_t k = 0; k < scene.Objects.size(); ++k) {
        const VECTOR_3D& color = scene.Objects[k]->GetColor();
        byObject[k].ReflectionGain = {Gain(std::fabs(color.x), scene.LightCount()),
                                      Gain(std::fabs(color.y), scene.LightCount()),
                                      Gain(std::fabs(color.z), scene.LightCount())};
    }
    return byObject;
}
