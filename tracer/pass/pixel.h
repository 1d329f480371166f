#pragma once

#include <algorithm>
#include <cstdint>

#include "geometry/vector_3d.h"
#include "tracer/pass/render_surface.h"
#include "tracer/rounding.h"
#include "tracer/tracer.h"

// Primary rays start in this plane and run along -z.
constexpr int32_t kEyePlaneZ = 300;
constexpr int32_t kTraceDepth = 1;  // one bounce of reflection

// trunc(255 * component) formed in Extended, saturated to 0..255: a highlight
// brighter than white stays white instead of wrapping to a dark value.
uint8_t ChannelValue(double component);

// The pixel value, as PackPixel makes it, of the channels' values.
uint32_t PixelValue(const VECTOR_3D& color);

// The PixelValue of every colour within color's bound, where that is one value.
Certain<uint32_t> BoundedPixelValue(const BoundedColor& color);

// The value of the pixel whose primary ray starts at scene (x, y), at picture
// position (column, row). A floating-point fault while it is traced or
// converted throws RenderError naming that pixel.
uint32_t RenderPixel(const Tracer& tracer, int32_t x, int32_t y, int32_t column, int32_t row);

// The values of count pixels of one row, the primary rays starting at scene
// (x, y), (x + 1, y), ...: true when none raised a floating-point fault, with
// one check of the flags for the whole run.
bool TracePixelRun(const Tracer& tracer, int32_t x, int32_t y, int32_t count, uint32_t* values);

// The values of rows picture rows, whose primary rays start at scene y,
// y + 1, ..., into values row after row, 2 halfWidth to a row: a run of
// TracePixelRun from each row in turn, so that the rays of neighbouring rows
// follow one another and find what their searches read still in cache. True
// when none raised a floating-point fault; else some values are not set.
bool TracePixelRows(const Tracer& tracer, int32_t y, int32_t rows, int32_t halfWidth,
                    uint32_t* values);

// Renders picture row row, whose primary rays start at scene y, left to
// right: write(column, value) takes each pixel once its run is traced. A run
// that faults is traced again pixel by pixel, so the pixels before its first
// faulting one are written and RenderError names that one.
template <class Write>
void RenderPictureRow(const Tracer& tracer, int32_t y, int32_t row, int32_t halfWidth,
                      Write&& write) {
    constexpr int32_t kRunLength = 32;
    uint32_t values[kRunLength];
    for (int32_t start = 0; start < 2 * halfWidth; start += kRunLength) {
        const int32_t count = std::min(kRunLength, 2 * halfWidth - start);
        if (TracePixelRun(tracer, start - halfWidth, y, count, values)) {
            for (int32_t i = 0; i < count; ++i) write(start + i, values[i]);
            continue;
        }
        for (int32_t column = start; column < start + count; ++column) {
            write(column, RenderPixel(tracer, column - halfWidth, y, column, row));
        }
    }
}
