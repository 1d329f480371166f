#pragma once

#include <QImage>
#include <QWidget>
#include <memory>

#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"

// An image area that owns its bitmap and only paints it. The bitmap is made
// at the first use of the canvas, at the control's size, and keeps its picture
// for the life of the control; each change is painted when events are next processed.
class TImage : public QWidget {
  public:
    explicit TImage(QWidget* parent);
    ~TImage() override;

    int Width() const { return width(); }
    int Height() const { return height(); }

    // The drawing surface, with the bitmap made first if there is none yet.
    TCanvas* Canvas() {
        if (!Surface) MakeBitmap();
        return Surface.get();
    }

    // A copy of the bitmap; a null image before the canvas is first used.
    QImage Picture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void MakeBitmap();

    std::unique_ptr<TBitmap> Pixels;
    std::unique_ptr<TCanvas> Surface;  // draws on Pixels, made with it
};
