#pragma once

#include <cstdint>

#include "toolkit/colors.h"

class QImage;
class TImage;

struct TPen {
    TColor Color = clBlack;  // always one pixel wide
};

struct TBrush {
    TColor Color = clWhite;  // always solid
};

// The drawing surface of an image. Everything drawn outside the bitmap is
// clipped away; every change marks the image for repainting.
class TCanvas {
  public:
    explicit TCanvas(TImage& image) : Image(image) {}

    TPen Pen;
    TBrush Brush;

    TColor PixelAt(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    void MoveTo(int x, int y);
    // A line in the pen colour from the pen position to (x, y), end point not drawn.
    void LineTo(int x, int y);
    // Fills with the brush and outlines with the pen; x2 and y2 are exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);

  private:
    // Fills [x1, x2) x [y1, y2), clipped to the bitmap.
    void Fill(int x1, int y1, int x2, int y2, TColor color);

    TImage& Image;
    int PenX = 0;
    int PenY = 0;
};
