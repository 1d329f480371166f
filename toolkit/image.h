#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "toolkit/canvas.h"

// An image area that owns its bitmap and only paints it. The bitmap is made
// at the first use of the canvas, at the control's size, and keeps its picture
// for the life of the control.
class TImage : public QWidget {
public:
    explicit TImage(QWidget* parent);
    ~TImage() override;

    int Width() const { return width(); }
    int Height() const { return height(); }

    TCanvas* Canvas();

    // The bitmap, made first if there is none yet.
    QImage& Bitmap();
    // Marks the picture for repainting when events are next processed.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture;
    std::unique_ptr<TCanvas> Surface;
    bool RepaintPending = false;  // one update request per batch of changes
};
