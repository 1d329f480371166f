#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tracer/pass/render_surface.h"

// An in-memory picture of 8-bit red, green, blue triples, rows top to bottom.
class Bitmap {
  public:
    Bitmap(int32_t width, int32_t height);

    int32_t Width() const { return PictureWidth; }
    int32_t Height() const { return PictureHeight; }

    // value as PackPixel makes it.
    void SetPixel(int32_t column, int32_t row, uint32_t value);
    uint32_t Pixel(int32_t column, int32_t row) const;

    // The white line the pass draws on a row: columns 0 to 749, clipped.
    void DrawProgressLine(int32_t row);

    const uint8_t* Row(int32_t row) const;
    const std::vector<uint8_t>& Bytes() const { return Rgb; }

  private:
    size_t Offset(int32_t column, int32_t row) const;

    int32_t PictureWidth;
    int32_t PictureHeight;
    std::vector<uint8_t> Rgb;  // 3 bytes per pixel
};

// A window without a window: a pass draws into a bitmap; progress goes to an
// optional callback with the picture row just finished, 0 when the pass ends.
class BitmapSurface : public RenderSurface {
  public:
    using ProgressCallback = std::function<void(int32_t position)>;

    explicit BitmapSurface(Bitmap& picture, ProgressCallback progress = {})
        : Picture(picture), Progress(std::move(progress)) {}

    int32_t Width() const override { return Picture.Width(); }
    int32_t Height() const override { return Picture.Height(); }
    void SetPixels(int32_t column, int32_t row, const uint32_t* values, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) Picture.SetPixel(column + i, row, values[i]);
    }
    void DrawProgressLine(int32_t row) override { Picture.DrawProgressLine(row); }
    void SetProgress(int32_t position) override {
        if (Progress) Progress(position);
    }
    void SetStatusText(const std::string&) override {}
    void ProcessPendingEvents() override {}

  private:
    Bitmap& Picture;
    ProgressCallback Progress;
};
