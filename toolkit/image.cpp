#include "toolkit/image.h"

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

void TImage::Changed() {
    if (RepaintPending) return;
    RepaintPending = true;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    RepaintPending = false;
    QPainter painter(this);
    if (Picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.drawImage(0, 0, Picture);
}
