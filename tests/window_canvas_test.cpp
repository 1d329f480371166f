#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <vector>

#include "support/window_fixture.h"
#include "toolkit/canvas.h"

namespace {

using Canvas = WindowTest;

TEST_F(Canvas, RectangleFillsWithBrushAndOutlinesWithPenUpToExclusiveCorner) {
    TCanvas* canvas = Form1->Image1->Canvas();
    canvas->Brush.Color = 0x0000FF;
    canvas->Rectangle(2, 3, 6, 8);
    const struct {
        int X, Y;
        TColor Color;
    } cases[] = {{2, 3, clBlack}, {5, 7, clBlack},  {5, 3, clBlack},
                 {2, 7, clBlack}, {3, 4, 0x0000FF}, {4, 6, 0x0000FF},
                 {6, 5, kGrey},   {4, 8, kGrey},    {1, 3, kGrey}};
    for (const auto& c : cases) EXPECT_EQ(PixelAt(c.X, c.Y), c.Color) << c.X << "," << c.Y;
}

TEST_F(Canvas, LineStopsBeforeItsEndAndIsClipped) {
    TCanvas* canvas = Form1->Image1->Canvas();
    canvas->Pen.Color = clWhite;
    canvas->MoveTo(-5, 10);
    canvas->LineTo(750, 10);
    EXPECT_EQ(PixelAt(0, 10), clWhite);
    EXPECT_EQ(PixelAt(664, 10), clWhite);
    canvas->MoveTo(20, 20);
    canvas->LineTo(20, 23);
    EXPECT_EQ(PixelAt(20, 22), clWhite);
    EXPECT_EQ(PixelAt(20, 23), kGrey);
    canvas->LineTo(23, 26);  // diagonal from the pen position
    EXPECT_EQ(PixelAt(20, 23), clWhite);
    EXPECT_EQ(PixelAt(22, 25), clWhite);
    EXPECT_EQ(PixelAt(23, 26), kGrey);
    canvas->SetPixel(700, 5, 0x123456);  // outside the bitmap: ignored
    canvas->SetPixel(7, 5, 0x123456);
    EXPECT_EQ(canvas->PixelAt(7, 5), 0x123456u);
}

// What the image paints is what its canvas holds, and a copy of the picture
// keeps what it was given however the canvas goes on drawing.
TEST_F(Canvas, PaintsItsPixelsAndCopiesShareNone) {
    TCanvas* canvas = Form1->Image1->Canvas();
    const struct {
        int X, Y;
        TColor Color;
    } cases[] = {{0, 0, 0x0000FF},
                 {664, 0, 0x00FF00},
                 {0, 560, 0xFF0000},
                 {664, 560, 0x123456},
                 {333, 280, 0xFFFFFF}};
    for (const auto& c : cases) canvas->SetPixel(c.X, c.Y, c.Color);
    const QImage before = Form1->Image1->Picture();
    const QImage shown = Form1->Image1->grab().toImage();
    for (const auto& c : cases) {
        const QRgb expected = qRgb(RedOf(c.Color), GreenOf(c.Color), BlueOf(c.Color));
        EXPECT_EQ(shown.pixel(c.X, c.Y), expected) << c.X << "," << c.Y;
        EXPECT_EQ(before.pixel(c.X, c.Y), expected) << c.X << "," << c.Y;
        canvas->SetPixel(c.X, c.Y, clBlack);
        EXPECT_EQ(before.pixel(c.X, c.Y), expected) << c.X << "," << c.Y;
    }
    EXPECT_EQ(shown.pixel(1, 1), qRgb(77, 77, 77));
}

// Records the part of each paint the image receives.
class PaintRecorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            Parts.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }
    std::vector<QRect> Parts;
};

// What a batch of rows of the pass draws is painted once events are
// processed, and only those rows: not the whole picture. A row painted
// before is painted again when it changes, as the pass draws over its white line.
TEST_F(Canvas, PaintsOnlyTheRowsChangedSinceTheLastPaint) {
    Form1->show();
    Application->ProcessMessages();
    PaintRecorder recorder;
    Form1->Image1->installEventFilter(&recorder);
    TCanvas* canvas = Form1->Image1->Canvas();
    for (const int first : {30, 40, 200, 540}) {
        recorder.Parts.clear();
        for (int y = first; y < first + 10; ++y) {
            for (int x = 0; x < 664; ++x) canvas->SetPixel(x, y, 0x102030);
        }
        canvas->Pen.Color = clWhite;
        canvas->MoveTo(0, first + 10);
        canvas->LineTo(750, first + 10);
        Application->ProcessMessages();
        QRect painted;
        for (const QRect& part : recorder.Parts) painted = painted.united(part);
        EXPECT_EQ(painted, QRect(0, first, kWidth, 11)) << "rows from " << first;
    }
    Form1->Image1->removeEventFilter(&recorder);
}

// A run lands as its pixels set one by one would, clipped to the bitmap, and
// the rows it changes are painted at the first round of events after they
// are asked for.
TEST_F(Canvas, PixelRunsLandAsSinglePixelsAndPaintTheirRows) {
    Form1->show();
    Application->ProcessMessages();
    PaintRecorder recorder;
    Form1->Image1->installEventFilter(&recorder);
    const TColor colors[] = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F};
    const struct {
        int X, Y, Count;
        bool Shows;
    } runs[] = {{10, 3, 5, true},   {-2, 4, 5, true},           {662, 5, 5, true},
                {0, 560, 5, true},  {-7, 6, 5, false},          {665, 7, 5, false},
                {10, -1, 5, false}, {10, 561, 5, false},        {10, 8, 0, false},
                {10, 9, -3, false}, {-2147483647, 10, 5, false}};
    std::vector<uint32_t> expected(size_t(kWidth) * kHeight, kGrey);
    TCanvas* canvas = Form1->Image1->Canvas();
    for (const auto& r : runs) {
        canvas->SetPixels(r.X, r.Y, colors, r.Count);
        for (int i = 0; i < r.Count; ++i) {
            const int x = r.X + i;
            if (x >= 0 && x < kWidth && r.Y >= 0 && r.Y < kHeight) {
                expected[size_t(r.Y) * kWidth + x] = colors[i];
            }
        }
    }
    EXPECT_EQ(Mismatches(expected), 0);
    canvas->RequestPixelsSet();
    Application->ProcessMessages();
    QRegion painted;
    for (const QRect& part : recorder.Parts) painted += part;
    for (const auto& r : runs) {
        const QRect row(0, r.Y, kWidth, 1);
        if (r.Shows) {
            EXPECT_TRUE(painted.contains(row)) << r.X << "," << r.Y;
        }
    }
    Form1->Image1->removeEventFilter(&recorder);
}

// A line along a row sets the pixels from the pen position up to, not
// including, its end, in either direction, clipped.
TEST_F(Canvas, LineAlongARowStopsBeforeItsEndEitherWay) {
    const struct {
        int From, To, First, Last;  // the columns expected white, First > Last for none
    } cases[] = {{5, 9, 5, 8},         {9, 5, 6, 9},    {7, 7, 1, 0},
                 {-5, 3, 0, 2},        {3, -5, 0, 3},   {660, 750, 660, 664},
                 {750, 660, 661, 664}, {-10, -2, 1, 0}, {700, 665, 1, 0}};
    TCanvas* canvas = Form1->Image1->Canvas();
    canvas->Pen.Color = clWhite;
    int y = 0;
    for (const auto& c : cases) {
        canvas->MoveTo(c.From, y);
        canvas->LineTo(c.To, y);
        for (int x = 0; x < kWidth; ++x) {
            const bool white = x >= c.First && x <= c.Last;
            ASSERT_EQ(PixelAt(x, y), white ? clWhite : kGrey) << c.From << "->" << c.To << " " << x;
        }
        ++y;
    }
}

}  // namespace
