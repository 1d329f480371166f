#include "toolkit/canvas.h"

#include <QImage>
#include <algorithm>
#include <cstdlib>

#include "toolkit/image.h"
#include "tracer/pass/render_surface.h"

namespace {

QRgb ToRgb(TColor color) {
    return qRgb(RedOf(color), GreenOf(color), BlueOf(color));
}

TColor ToColor(QRgb rgb) {
    return PackPixel(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

}  // namespace

TColor TCanvas::PixelAt(int x, int y) const {
    const QImage& bitmap = Image.Bitmap();
    if (!bitmap.valid(x, y)) return clBlack;
    return ToColor(bitmap.pixel(x, y));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    QImage& bitmap = Image.Bitmap();
    if (!bitmap.valid(x, y)) return;
    reinterpret_cast<QRgb*>(bitmap.scanLine(y))[x] = ToRgb(color);
    Image.Changed(x, y);
}

void TCanvas::MoveTo(int x, int y) {
    PenX = x;
    PenY = y;
}

void TCanvas::LineTo(int x, int y) {
    // Bresenham's walk; stops one step short of the end point.
    const int dx = std::abs(x - PenX), dy = -std::abs(y - PenY);
    const int stepX = PenX < x ? 1 : -1, stepY = PenY < y ? 1 : -1;
    int error = dx + dy;
    for (int px = PenX, py = PenY; px != x || py != y;) {
        SetPixel(px, py, Pen.Color);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += stepX;
        }
        if (twice <= dx) {
            error += dx;
            py += stepY;
        }
    }
    MoveTo(x, y);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    Fill(x1, y1, x2, y2, Brush.Color);
    Fill(x1, y1, x2, y1 + 1, Pen.Color);
    Fill(x1, y2 - 1, x2, y2, Pen.Color);
    Fill(x1, y1, x1 + 1, y2, Pen.Color);
    Fill(x2 - 1, y1, x2, y2, Pen.Color);
}

void TCanvas::Fill(int x1, int y1, int x2, int y2, TColor color) {
    QImage& bitmap = Image.Bitmap();
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bitmap.width());
    y2 = std::min(y2, bitmap.height());
    for (int y = y1; y < y2; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        std::fill(row + std::min(x1, x2), row + x2, ToRgb(color));
    }
    if (x1 < x2 && y1 < y2) Image.Changed(x1, y1, x2, y2);
}
