/*
 * Creates an image control's bitmap and canvas together and paints the exposed part of the bitmap,
 * or the window's background while there is none.
 */
#include "toolkit/image.h"

#include <QPaintEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    // Qt then erases nothing beforehand, so paintEvent has to cover the background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TImage::~TImage() = default;

void TImage::MakeBitmap() {
    Pixels = std::make_unique<TBitmap>(*this, width(), height());
    Surface = std::make_unique<TCanvas>(*Pixels);
}

QImage TImage::Picture() const {
    return Pixels ? Pixels->Copy() : QImage();
}

void TImage::paintEvent(QPaintEvent* event) {
    const QRect part = event->rect();
    QPainter painter(this);
    if (!Pixels) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    Pixels->Painted(part);
    Pixels->Paint(painter, part);
}
