#pragma once

#include <cstdint>

#include "geometry/vector_3d.h"
#include "tracer/tracer.h"

// Primary rays start in this plane and run along -z.
constexpr int32_t kEyePlaneZ = 300;
constexpr int32_t kTraceDepth = 1;  // one bounce of reflection

// trunc(255 * component) formed in Extended, saturated to 0..255: a highlight
// brighter than white stays white instead of wrapping to a dark value.
uint8_t ChannelValue(double component);

// 0x00BBGGRR.
uint32_t PixelValue(const VECTOR_3D& color);

constexpr uint8_t RedOf(uint32_t value) { return uint8_t(value); }
constexpr uint8_t GreenOf(uint32_t value) { return uint8_t(value >> 8); }
constexpr uint8_t BlueOf(uint32_t value) { return uint8_t(value >> 16); }

// The value of the pixel whose primary ray starts at scene (x, y), at picture
// position (column, row). A floating-point fault while it is traced or
// converted throws RenderError naming that pixel.
uint32_t RenderPixel(const Tracer& tracer, int32_t x, int32_t y, int32_t column, int32_t row);
