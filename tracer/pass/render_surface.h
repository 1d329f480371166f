#pragma once

#include <cstdint>
#include <string>

// A pixel value, 0x00BBGGRR: red + 256 * green + 65536 * blue, the layout the
// window's canvas takes as well.
constexpr uint32_t PackPixel(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t(red) + 256u * green + 65536u * blue;
}
constexpr uint8_t RedOf(uint32_t value) {
    return uint8_t(value);
}
constexpr uint8_t GreenOf(uint32_t value) {
    return uint8_t(value >> 8);
}
constexpr uint8_t BlueOf(uint32_t value) {
    return uint8_t(value >> 16);
}

// The grey, (77, 77, 77), every picture holds before its first pass.
constexpr uint8_t kStartGrey = 77;
constexpr uint32_t kStartGreyPixel = PackPixel(kStartGrey, kStartGrey, kStartGrey);

// The progress line runs from column 0 up to, not including, this column:
// wider than the picture, so it reaches the picture's right edge.
constexpr int32_t kProgressLineEnd = 750;

// What a render pass needs of a window: it writes through this and knows
// nothing else of the window system.
class RenderSurface {
  public:
    virtual ~RenderSurface() = default;

    // The picture's size in pixels, read once at the start of a pass.
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;

    // count pixels of row from column rightwards, each value as PackPixel makes it.
    virtual void SetPixels(int32_t column, int32_t row, const uint32_t* values, int32_t count) = 0;

    // A white line on row from column 0 up to kProgressLineEnd, clipped to the picture.
    virtual void DrawProgressLine(int32_t row) = 0;

    virtual void SetProgress(int32_t position) = 0;
    virtual void SetStatusText(const std::string& text) = 0;

    // Lets the window handle everything pending (repainting, input), then returns.
    virtual void ProcessPendingEvents() = 0;
};
