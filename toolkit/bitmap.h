#pragma once

#include <QRect>
#include <QRgb>
#include <algorithm>
#include <cstddef>
#include <vector>

class QImage;
class QPainter;
class QWidget;

// The pixels of an image, 0xFFRRGGBB each, row after row, at the size it was
// made with. The bitmap alone holds them: painting reads them through a view
// that lives only for that paint, and a copy is a copy, so nothing ever shares
// the pixels being written and they need no check before each write.
// Every change marks its part of the shown widget for repainting.
class TBitmap {
  public:
    // White all over; shownOn is the widget that paints it and outlives it.
    TBitmap(QWidget& shownOn, int width, int height);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return BitmapWidth; }
    int Height() const { return BitmapHeight; }
    bool Contains(int x, int y) const {
        return unsigned(x) < unsigned(BitmapWidth) && unsigned(y) < unsigned(BitmapHeight);
    }

    // (x, y) within the bitmap.
    QRgb Pixel(int x, int y) const { return Pixels[Index(x, y)]; }

    // Ignored outside the bitmap. One repaint request per row, not per pixel:
    // a row already asked for since the last paint asks nothing more.
    void SetPixel(int x, int y, QRgb rgb) {
        if (!Contains(x, y)) return;
        Pixels[Index(x, y)] = rgb;
        RequestRow(y);
    }

    // count pixels from (x, y) rightwards, the i-th rgbOf(i), as many SetPixel
    // calls would set them, but held back from repainting until RequestHeld,
    // which asks once for a band of such rows: a writer of many rows between
    // rounds of events asks once a round instead of once a row.
    template <class RgbOf>
    void SetPixels(int x, int y, int count, RgbOf rgbOf) {
        if (unsigned(y) >= unsigned(BitmapHeight)) return;
        const int first = std::max(x, 0);
        const int end = int(std::min<long long>((long long)x + count, BitmapWidth));
        if (first >= end) return;
        QRgb* row = &Pixels[Index(0, y)];
        for (int column = first; column < end; ++column) row[column] = rgbOf(column - x);
        if (y < HeldTop || y >= HeldBottom) Hold(y);
    }
    // Asks for the rows SetPixels has held back to be repainted.
    void RequestHeld();

    // Fills [x1, x2) x [y1, y2), clipped to the bitmap.
    void Fill(int x1, int y1, int x2, int y2, QRgb rgb);

    // Draws the part of the bitmap at the same place on the painter's device.
    void Paint(QPainter& painter, const QRect& part) const;
    // The widget has painted part: rows asked for within it ask again when next changed.
    void Painted(const QRect& part);

    QImage Copy() const;

  private:
    size_t Index(int x, int y) const { return size_t(y) * size_t(BitmapWidth) + size_t(x); }
    QImage View() const;
    void Request(const QRect& part);
    void RequestRow(int y) {
        if (y < RequestedTop || y >= RequestedBottom) Request(QRect(0, y, BitmapWidth, 1));
    }
    void Hold(int y);

    QWidget& Shown;
    int BitmapWidth;
    int BitmapHeight;
    std::vector<QRgb> Pixels;
    // Whole rows [RequestedTop, RequestedBottom) asked to be painted since the
    // last paint that covered them: one band, grown a row at a time as the pass writes.
    int RequestedTop = 0;
    int RequestedBottom = 0;
    // Rows [HeldTop, HeldBottom) set by SetPixels and not yet asked to be painted.
    int HeldTop = 0;
    int HeldBottom = 0;
};
