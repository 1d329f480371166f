#include "app/window_surface.h"

#include <vector>

#include "app/unit1.h"
#include "toolkit/application.h"
#include "toolkit/controls.h"
#include "toolkit/image.h"

WindowSurface::WindowSurface(TForm1& form) : Form(form), Canvas(*form.Image1->Canvas()) {}

WindowSurface::~WindowSurface() {
    Canvas.RequestPixelsSet();  // a pass that ends early may leave rows unasked for
}

int32_t WindowSurface::Width() const {
    return Form.Image1->Width();
}

int32_t WindowSurface::Height() const {
    return Form.Image1->Height();
}

void WindowSurface::SetPixels(int32_t column, int32_t row, const uint32_t* values, int32_t count) {
    Canvas.SetPixels(column, row, values, count);
}

// As the pen would draw it, but set as the rows are, so that the round of
// events that follows asks for the line and the rows above it at once.
void WindowSurface::DrawProgressLine(int32_t row) {
    static const std::vector<TColor> line(kProgressLineEnd, clWhite);
    Canvas.SetPixels(0, row, line.data(), kProgressLineEnd);
}

void WindowSurface::SetProgress(int32_t position) {
    Form.pb1->SetPosition(position);
}

// Both paint: the rows set since the last round are asked for first, so
// that each round shows every row traced before it.
void WindowSurface::SetStatusText(const std::string& text) {
    Canvas.RequestPixelsSet();
    Form.StatusBar1->SetSimpleText(text);
}

void WindowSurface::ProcessPendingEvents() {
    Canvas.RequestPixelsSet();
    Application->ProcessMessages();
}
