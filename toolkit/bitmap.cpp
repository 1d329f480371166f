#include "toolkit/bitmap.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>

TBitmap::TBitmap(QWidget& shownOn, int width, int height)
    : Shown(shownOn),
      BitmapWidth(std::max(width, 0)),
      BitmapHeight(std::max(height, 0)),
      Pixels(size_t(BitmapWidth) * size_t(BitmapHeight), qRgb(255, 255, 255)) {}

void TBitmap::Fill(int x1, int y1, int x2, int y2, QRgb rgb) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, BitmapWidth);
    y2 = std::min(y2, BitmapHeight);
    if (x1 >= x2 || y1 >= y2) return;
    for (int y = y1; y < y2; ++y) {
        std::fill(Pixels.begin() + ptrdiff_t(Index(x1, y)),
                  Pixels.begin() + ptrdiff_t(Index(x2, y)), rgb);
    }
    Request(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)));
}

// A view for reading only: a write through it, or through a copy of it, would
// copy the pixels first. It must not outlive the call that makes it.
QImage TBitmap::View() const {
    return QImage(reinterpret_cast<const uchar*>(Pixels.data()), BitmapWidth, BitmapHeight,
                  qsizetype(BitmapWidth) * qsizetype(sizeof(QRgb)), QImage::Format_RGB32);
}

void TBitmap::Paint(QPainter& painter, const QRect& part) const {
    painter.drawImage(part.topLeft(), View(), part);
}

QImage TBitmap::Copy() const {
    return View().copy();
}

void TBitmap::Painted(const QRect& part) {
    const QRect requested(0, RequestedTop, BitmapWidth, RequestedBottom - RequestedTop);
    if (part.contains(requested)) RequestedBottom = RequestedTop;  // else they wait for their paint
}

void TBitmap::Request(const QRect& part) {
    Shown.update(part);
    if (part.left() != 0 || part.width() != BitmapWidth) return;
    const int top = part.top(), bottom = part.bottom() + 1;
    // The pass writes row after row, so the band grows by a row at its bottom;
    // rows apart from it start a new band.
    if (RequestedTop == RequestedBottom || bottom < RequestedTop || top > RequestedBottom) {
        RequestedTop = top;
        RequestedBottom = bottom;
    } else {
        RequestedTop = std::min(RequestedTop, top);
        RequestedBottom = std::max(RequestedBottom, bottom);
    }
}

void TBitmap::Hold(int y) {
    if (HeldTop == HeldBottom) {
        HeldTop = y;
        HeldBottom = y + 1;
    } else if (y == HeldBottom) {
        ++HeldBottom;  // the pass writes row after row
    } else if (y == HeldTop - 1) {
        --HeldTop;
    } else {
        RequestHeld();  // one band at a time
        HeldTop = y;
        HeldBottom = y + 1;
    }
}

void TBitmap::RequestHeld() {
    if (HeldTop == HeldBottom) return;
    Request(QRect(0, HeldTop, BitmapWidth, HeldBottom - HeldTop));
    HeldBottom = HeldTop;
}
