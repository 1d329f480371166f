#include "toolkit/image.h"

#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent), Surface(std::make_unique<TCanvas>(*this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TImage::~TImage() = default;

TCanvas* TImage::Canvas() {
    Bitmap();
    return Surface.get();
}

QImage& TImage::Bitmap() {
    if (Picture.isNull()) {
        Picture = QImage(width(), height(), QImage::Format_RGB32);
        Picture.fill(Qt::white);
    }
    return Picture;
}

// One update request per row, not per pixel: the pass writes row after row,
// so the band grows by whole rows and each row is asked for once.
void TImage::Changed(int x, int y) {
    if (Requested.contains(x, y)) return;
    Changed(0, y, Picture.width(), y + 1);
}

void TImage::Changed(int x1, int y1, int x2, int y2) {
    const QRect part(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
    update(part);
    const bool wholeRows = x1 == 0 && x2 == Picture.width();
    const bool adjoins = Requested.isEmpty() || (part.top() <= Requested.bottom() + 1 &&
                                                 part.bottom() >= Requested.top() - 1);
    if (wholeRows && adjoins) Requested = Requested.united(part);
}

void TImage::paintEvent(QPaintEvent* event) {
    const QRect part = event->rect();
    if (part.contains(Requested)) Requested = QRect();  // else those rows wait for their paint
    QPainter painter(this);
    if (Picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.drawImage(part.topLeft(), Picture, part);
}
