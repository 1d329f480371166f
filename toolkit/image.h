#pragma once

#include <QImage>
#include <QRect>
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
    // Marks the bitmap's pixel (x, y), or the part [x1, x2) x [y1, y2), for
    // repainting when events are next processed: only the rows changed since
    // the last paint are painted again.
    void Changed(int x, int y);
    void Changed(int x1, int y1, int x2, int y2);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage Picture;
    std::unique_ptr<TCanvas> Surface;
    // Rows already asked to be painted since the last paint: a pixel on them
    // asks nothing more. One band of whole rows, within what was asked.
    QRect Requested;
};
