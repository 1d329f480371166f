#pragma once

#include <QRgb>

#include "toolkit/bitmap.h"
#include "toolkit/colors.h"

struct TPen {
    TColor Color = clBlack;  // always one pixel wide
};

struct TBrush {
    TColor Color = clWhite;  // always solid
};

// The drawing surface of an image's bitmap. Everything drawn outside the
// bitmap is clipped away; every change marks the image for repainting.
class TCanvas {
  public:
    explicit TCanvas(TBitmap& bitmap) : Bitmap(bitmap) {}

    TPen Pen;
    TBrush Brush;

    TColor PixelAt(int x, int y) const;
    // Inline: the render pass sets every pixel of the picture through it.
    void SetPixel(int x, int y, TColor color) { Bitmap.SetPixel(x, y, ToRgb(color)); }
    // count pixels from (x, y) rightwards, as SetPixel would set them one by
    // one, but painted only once RequestPixelsSet has asked for them: a writer
    // of many rows asks once before each round of events, not once a row.
    void SetPixels(int x, int y, const TColor* colors, int count) {
        Bitmap.SetPixels(x, y, count, [colors](int i) { return ToRgb(colors[i]); });
    }
    void RequestPixelsSet() { Bitmap.RequestHeld(); }

    void MoveTo(int x, int y);
    // A line in the pen colour from the pen position to (x, y), end point not drawn.
    void LineTo(int x, int y);
    // Fills with the brush and outlines with the pen; x2 and y2 are exclusive.
    void Rectangle(int x1, int y1, int x2, int y2);

  private:
    // qRgb of the three channels: the byte order reversed, the top byte dropped.
    static QRgb ToRgb(TColor color) { return 0xFF000000u | (__builtin_bswap32(color) >> 8); }

    TBitmap& Bitmap;
    int PenX = 0;
    int PenY = 0;
};
