/*
 * Draws points, lines and rectangles with the current pen and brush by writing to a TBitmap, which
 * clips them and asks for the repaint.
 */
#include "toolkit/canvas.h"

#include <cstdlib>

#include "tracer/pass/render_surface.h"

TColor TCanvas::PixelAt(int x, int y) const {
    if (!Bitmap.Contains(x, y)) return clBlack;
    const QRgb rgb = Bitmap.Pixel(x, y);
    return PackPixel(uint8_t(qRed(rgb)), uint8_t(qGreen(rgb)), uint8_t(qBlue(rgb)));
}

void TCanvas::MoveTo(int x, int y) {
    PenX = x;
    PenY = y;
}

void TCanvas::LineTo(int x, int y) {
    // Both directions leave out x itself: from 2 to 5 fills columns 2 to 4, from 5 to 2 fills 3 to
    // 5. A line to the pen's own position fills nothing.
    if (y == PenY) {  // a row's run at once, as the walk below would set it
        const int first = PenX < x ? PenX : x + 1, end = PenX < x ? x : PenX + 1;
        Bitmap.Fill(first, y, end, y + 1, ToRgb(Pen.Color));
        MoveTo(x, y);
        return;
    }
    // Bresenham's walk; stops one step short of the end point.
    const int dx = std::abs(x - PenX), dy = -std::abs(y - PenY);
    const int stepX = PenX < x ? 1 : -1, stepY = PenY < y ? 1 : -1;
    int error = dx + dy;
    for (int px = PenX, py = PenY; px != x || py != y;) {
        SetPixel(px, py, Pen.Color);
        const int twice = 2 * error;
        // Both tests use the same doubled error, so one round may step both ways. From (0,0) to
        // (3,1) this sets (0,0), (1,0) and (2,1).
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
    const QRgb pen = ToRgb(Pen.Color);
    // The brush goes first, as the pen's edges overwrite its border.
    Bitmap.Fill(x1, y1, x2, y2, ToRgb(Brush.Color));
    Bitmap.Fill(x1, y1, x2, y1 + 1, pen);
    Bitmap.Fill(x1, y2 - 1, x2, y2, pen);
    Bitmap.Fill(x1, y1, x1 + 1, y2, pen);
    Bitmap.Fill(x2 - 1, y1, x2, y2, pen);
}
