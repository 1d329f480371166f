#include "tracer/pass/pixel.h"

#include <cmath>

#include "tracer/bounded/shading_bounds.h"
#include "tracer/pass/float_faults.h"

uint8_t ChannelValue(double component) {
    constexpr int32_t kChannelScale = 255;
    const Extended product = Extended(kChannelScale) * component;
    if (!(product > 0)) return 0;  // NaN too
    if (product >= 255) return 255;
    // The whole part without switching the x87 rounding mode for a conversion:
    // the nearest double is at most the next whole number up, and then the
    // comparison takes one off.
    int32_t whole = int32_t(double(product));
    if (Extended(whole) > product) --whole;
    return uint8_t(whole);
}

uint32_t PixelValue(const VECTOR_3D& color) {
    return PackPixel(ChannelValue(color.x), ChannelValue(color.y), ChannelValue(color.z));
}

namespace {

// ChannelValue of scaled / 255 for any real scaled, without the Extended
// product: it never decreases as scaled grows.
uint8_t ChannelValueOfScaled(double scaled) {
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 255.0) return 255;
    return uint8_t(int32_t(scaled));
}

// Where both ends of the bound give the same byte, every value within it
// does. The ends are widened by more than the rounding of the bound, of the
// ends and of their scaling, so they enclose 255 times the bound.
Certain<uint8_t> BoundedChannelValue(double value, double error) {
    if (!std::isless(std::fabs(value), 0x1p100) || !std::isless(error, 1.0)) return kNotCertain;
    const double slack =
        error * (1 + Roundoffs(0x1p33)) + std::fabs(value) * Roundoffs(8) + kUnderflowLoss;
    const uint8_t low = ChannelValueOfScaled((value - slack) * 255.0);
    if (ChannelValueOfScaled((value + slack) * 255.0) != low) return kNotCertain;
    return low;
}

}  // namespace

Certain<uint32_t> BoundedPixelValue(const BoundedColor& color) {
    const Certain<uint8_t> red = BoundedChannelValue(color.Value.x, color.Error.x);
    if (!red.IsCertain()) return kNotCertain;
    const Certain<uint8_t> green = BoundedChannelValue(color.Value.y, color.Error.y);
    if (!green.IsCertain()) return kNotCertain;
    const Certain<uint8_t> blue = BoundedChannelValue(color.Value.z, color.Error.z);
    if (!blue.IsCertain()) return kNotCertain;
    return PackPixel(red.Value(), green.Value(), blue.Value());
}

namespace {

// Kept out of line so that the whole trace and conversion are done before the
// caller reads the fault flags.
RAY PrimaryRay(int32_t x, int32_t y) {
    return {{double(x), double(y), double(kEyePlaneZ)}, {0.0, 0.0, -1.0}};
}

[[gnu::noinline]] uint32_t TraceAndConvert(const Tracer& tracer, int32_t x, int32_t y) {
    const RAY ray = PrimaryRay(x, y);
    BoundedColor bounded;
    if (tracer.TraceBounded(ray, kTraceDepth, bounded)) {
        const Certain<uint32_t> value = BoundedPixelValue(bounded);
        if (value.IsCertain()) return value.Value();
    }
    return PixelValue(tracer.Trace(ray, kTraceDepth));
}

volatile uint32_t RetracedValue;

// The flags tell which faults a pixel raised, not which came first: traced
// again with the traps on, as the program's own loop, it tells that.
FloatFault FirstFaultAt(const Tracer& tracer, int32_t x, int32_t y, FloatFault raised) {
    const Tracer reference(tracer.TracedScene(), tracer.Exponent(), HitSearch::Reference);
    const RAY ray = PrimaryRay(x, y);
    const FloatFault first =
        FirstTrappedFaultOf([&] { RetracedValue = PixelValue(reference.Trace(ray, kTraceDepth)); });
    return first != FloatFault::None ? first : raised;
}

}  // namespace

uint32_t RenderPixel(const Tracer& tracer, int32_t x, int32_t y, int32_t column, int32_t row) {
    ClearFloatFaults();
    const uint32_t value = TraceAndConvert(tracer, x, y);
    const FloatFault raised = RaisedFloatFault();
    if (raised != FloatFault::None)
        throw RenderError(FirstFaultAt(tracer, x, y, raised), column, row);
    return value;
}

bool TracePixelRows(const Tracer& tracer, int32_t y, int32_t rows, int32_t halfWidth,
                    uint32_t* values) {
    // Runs this narrow keep a strip's rays close together, and cost a check
    // of the flags for every 8 pixels.
    constexpr int32_t kRunLength = 8;
    const int32_t width = 2 * halfWidth;
    for (int32_t start = 0; start < width; start += kRunLength) {
        const int32_t count = std::min(kRunLength, width - start);
        for (int32_t r = 0; r < rows; ++r) {
            uint32_t* run = values + std::size_t(r) * std::size_t(width) + std::size_t(start);
            if (!TracePixelRun(tracer, start - halfWidth, y + r, count, run)) return false;
        }
    }
    return true;
}

bool TracePixelRun(const Tracer& tracer, int32_t x, int32_t y, int32_t count, uint32_t* values) {
    ClearFloatFaults();
    for (int32_t i = 0; i < count; ++i) values[i] = TraceAndConvert(tracer, x + i, y);
    return RaisedFloatFault() == FloatFault::None;
}
