/*
 * Holds one 32-bit value per pixel in a single vector, row 0 first, all grey at the start. A pass
 * changes it through SetPixel and DrawProgressLine, and Picture then gives a reference that is
 * valid only as long as the surface.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracer/render_surface.h"

// A picture in memory for passes without a window: it keeps the pixels and
// the progress lines and ignores progress, status and events.
class MemorySurface : public RenderSurface {
public:
    // The same 77 in each of the three low bytes: 0x4D4D4D.
    static constexpr uint32_t kStartGrey = 77 + 256 * 77 + 65536 * 77;
    static constexpr uint32_t kWhite = 0xFFFFFF;
    static constexpr int32_t kProgressLineEnd = 750;

    MemorySurface(int32_t width, int32_t height)
        : PictureWidth(width), PictureHeight(height), Pixels(size_t(width) * height, kStartGrey) {}

    int32_t Width() const override { return PictureWidth; }
    int32_t Height() const override { return PictureHeight; }
    void SetPixel(int32_t column, int32_t row, uint32_t value) override {
        // No range check: the caller keeps column and row inside the picture. Widening row first
        // keeps the product out of 32-bit arithmetic.
        Pixels[size_t(row) * PictureWidth + column] = value;
    }
    void DrawProgressLine(int32_t row) override {
        if (row < 0 || row >= PictureHeight) return;
        // The end is exclusive and cut to the picture: a width of 665 fills columns 0 to 664, a
        // width of 800 stops at 749.
        for (int32_t column = 0; column < PictureWidth && column < kProgressLineEnd; ++column) {
            SetPixel(column, row, kWhite);
        }
    }
    void SetProgress(int32_t) override {}
    void SetStatusText(const std::string&) override {}
    void ProcessPendingEvents() override {}

    const std::vector<uint32_t>& Picture() const { return Pixels; }

private:
    int32_t PictureWidth;
    int32_t PictureHeight;
    std::vector<uint32_t> Pixels;
};
