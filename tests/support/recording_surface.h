/*
 * Takes the pixels and progress calls of a pass and keeps them for a test to read afterwards. The
 * picture is stored row by row, at row * W + column, and starts out grey. Each round of events
 * notes the running count in PixelWrites, which shows how much was drawn between rounds; white
 * progress lines change the picture but not that count.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tracer/pass/render_surface.h"

// A window stand-in that keeps the picture and records what a pass reports.
class RecordingSurface : public RenderSurface {
  public:
    static constexpr uint32_t kGrey = 0x4D4D4D;
    static constexpr uint32_t kWhite = 0xFFFFFF;

    RecordingSurface(int32_t width, int32_t height)
        : W(width), H(height), Pixels(size_t(width) * height, kGrey) {}

    int32_t Width() const override { return W; }
    int32_t Height() const override { return H; }
    void SetPixels(int32_t column, int32_t row, const uint32_t* values, int32_t count) override {
        for (int32_t i = 0; i < count; ++i) Pixels.at(size_t(row) * W + column + i) = values[i];
        PixelWrites += count;
    }
    void DrawProgressLine(int32_t row) override {
        // Noted before the range test, so rows outside the picture are recorded too, though
        // nothing is drawn for them.
        LineRows.push_back(row);
        if (row < 0 || row >= H) return;
        for (int32_t column = 0; column < W && column < kProgressLineEnd; ++column) {
            Pixels[size_t(row) * W + column] = kWhite;
        }
    }
    void SetProgress(int32_t position) override { Progress.push_back(position); }
    void SetStatusText(const std::string& text) override { Status.push_back(text); }
    void ProcessPendingEvents() override { EventRounds.push_back(PixelWrites); }

    uint32_t At(int32_t column, int32_t row) const { return Pixels.at(size_t(row) * W + column); }

    int32_t W, H;
    std::vector<uint32_t> Pixels;
    std::vector<int32_t> LineRows;
    std::vector<int32_t> Progress;
    std::vector<std::string> Status;
    std::vector<int64_t> EventRounds;  // pixels written before each round of events
    int64_t PixelWrites = 0;
};
