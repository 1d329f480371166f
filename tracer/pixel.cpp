#include "tracer/pixel.h"

#include "tracer/float_faults.h"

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
    return uint32_t(ChannelValue(color.x)) + 256u * ChannelValue(color.y) +
           65536u * ChannelValue(color.z);
}

namespace {

// Kept out of line so that the whole trace and conversion are done before the
// caller reads the fault flags.
[[gnu::noinline]] uint32_t TraceAndConvert(const Tracer& tracer, int32_t x, int32_t y) {
    const RAY ray{{double(x), double(y), double(kEyePlaneZ)}, {0.0, 0.0, -1.0}};
    return PixelValue(tracer.Trace(ray, kTraceDepth));
}

}  // namespace

uint32_t RenderPixel(const Tracer& tracer, int32_t x, int32_t y, int32_t column, int32_t row) {
    ClearFloatFaults();
    const uint32_t value = TraceAndConvert(tracer, x, y);
    const FloatFault fault = RaisedFloatFault();
    if (fault != FloatFault::None) throw RenderError(fault, column, row);
    return value;
}

bool TracePixelRun(const Tracer& tracer, int32_t x, int32_t y, int32_t count, uint32_t* values) {
    ClearFloatFaults();
    for (int32_t i = 0; i < count; ++i) values[i] = TraceAndConvert(tracer, x + i, y);
    return RaisedFloatFault() == FloatFault::None;
}
