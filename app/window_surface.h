#pragma once

#include "tracer/pass/render_surface.h"

class TCanvas;
class TForm1;

// The render pass's view of the main window: the picture of Image1, the
// progress bar pb1, the status line and the application's event processing.
class WindowSurface : public RenderSurface {
  public:
    explicit WindowSurface(TForm1& form);
    ~WindowSurface() override;
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    int32_t Width() const override;
    int32_t Height() const override;
    void SetPixels(int32_t column, int32_t row, const uint32_t* values, int32_t count) override;
    void DrawProgressLine(int32_t row) override;
    void SetProgress(int32_t position) override;
    void SetStatusText(const std::string& text) override;
    void ProcessPendingEvents() override;

  private:
    TForm1& Form;
    TCanvas& Canvas;  // of Image1, which keeps it for its life
};
