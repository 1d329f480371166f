#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionProgressBar>
#include <QTest>
#include <algorithm>
#include <vector>

#include "support/window_fixture.h"
#include "toolkit/controls.h"
#include "toolkit/menus.h"

namespace {

using WindowLayout = WindowTest;

TEST_F(WindowLayout, WindowIsFixedWithItsCaptionMenuAndFont) {
    EXPECT_EQ(Form1->windowTitle(), "Ray tracing");
    EXPECT_EQ(Application->MainForm(), Form1);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    const int menuHeight = Form1->menuBar()->height();
    EXPECT_GT(menuHeight, 0);
    EXPECT_EQ(Form1->centralWidget()->geometry(), QRect(0, menuHeight, 800, 581));
    EXPECT_EQ(Form1->minimumSize(), Form1->maximumSize());
    EXPECT_EQ(Form1->size(), QSize(800, 581 + menuHeight));

    const Qt::WindowFlags flags = Form1->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(Form1->windowIcon().isNull());

    EXPECT_EQ(Form1->font().family(), "MS Sans Serif");
    EXPECT_EQ(Form1->font().pixelSize(), 11);

    EXPECT_EQ(Form1->File1->Action()->text(), "File");
    EXPECT_EQ(Form1->menuBar()->actions(), QList<QAction*>{Form1->File1->Action()});
    EXPECT_EQ(Form1->Quit1->Action()->text(), "Quit");
    EXPECT_TRUE(Form1->Quit1->Action()->shortcut().isEmpty());
    EXPECT_EQ(Form1->File1->Action()->menu()->actions(), QList<QAction*>{Form1->Quit1->Action()});
}

TEST_F(WindowLayout, ComponentsSitAtTheirDesignedPlaces) {
    QWidget* client = Form1->centralWidget();
    const struct {
        QWidget* Control;
        QWidget* Parent;
        QRect Geometry;
    } cases[] = {
        {Form1->Image1, client, {0, 0, 665, 561}},
        {Form1->StatusBar1, client, {0, 562, 800, 19}},
        {Form1->Panel1, client, {667, 0, 132, 561}},
        {Form1->Button1, Form1->Panel1, {29, 504, 75, 25}},
        {Form1->TrackBar1, Form1->Panel1, {-3, 56, 130, 25}},
        {Form1->pb1, Form1->Panel1, {1, 536, 125, 16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Control->parentWidget(), c.Parent) << c.Control->metaObject()->className();
        EXPECT_EQ(c.Control->geometry(), c.Geometry) << c.Control->metaObject()->className();
    }
    // The caption grows only where the font is wider than the designed one.
    EXPECT_EQ(Form1->Label1->parentWidget(), Form1->Panel1);
    EXPECT_EQ(Form1->Label1->pos(), QPoint(23, 40));
    EXPECT_GE(Form1->Label1->width(), 76);
    EXPECT_GE(Form1->Label1->width(), Form1->Label1->sizeHint().width());
}

TEST_F(WindowLayout, ControlsCarryTheirSettings) {
    EXPECT_EQ(Form1->Label1->text(), "Zrkadlovy odraz");
    EXPECT_EQ(Form1->Button1->text(), "Render");
    EXPECT_TRUE(Form1->Button1->isDefault());

    TTrackBar* slider = Form1->TrackBar1;
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->minimum(), 5);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->Position(), 50);
    EXPECT_EQ(slider->tickInterval(), 1);
    EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
    slider->SetPosition(0);
    EXPECT_EQ(slider->Position(), 5);
    slider->SetPosition(1000);
    EXPECT_EQ(slider->Position(), 100);

    EXPECT_EQ(Form1->pb1->Min(), 0);
    EXPECT_EQ(Form1->pb1->Max(), 561);
    EXPECT_EQ(Form1->pb1->Position(), 0);

    EXPECT_FALSE(Form1->StatusBar1->isSizeGripEnabled());
    EXPECT_EQ(Form1->StatusBar1->SimpleText(), "");
}

// The style's own bar without text, as wide as the window's, in the empty
// middle of the panel.
void PlaceReferenceBar(QProgressBar& reference) {
    reference.setGeometry(Form1->pb1->geometry().translated(0, -300));
    reference.setRange(0, 561);
    reference.setTextVisible(false);
}

// What the window shows of one of its widgets.
QImage ShownOnTheWindow(const QWidget* widget) {
    const QPoint corner = widget->mapTo(Form1, QPoint(0, 0));
    return Form1->screen()
        ->grabWindow(Form1->winId(), corner.x(), corner.y(), widget->width(), widget->height())
        .toImage();
}

// What the window shows of the progress bar, once events are processed, is
// what it shows of the style's own bar without text at the position given
// last: a change of at least a chunk, and either end of the range.
TEST_F(WindowLayout, ProgressBarShowsItsPositionAsTheStylesBarDoes) {
    const struct {
        std::vector<int> Positions;
        int Shown;
    } cases[] = {{{300}, 300},      {{300, 0}, 0},     {{300, 561}, 561},
                 {{100, 200}, 200}, {{300, 900}, 300}, {{300, -1}, 300}};
    QProgressBar reference(Form1->Panel1);
    PlaceReferenceBar(reference);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    for (const auto& c : cases) {
        for (int position : c.Positions) {
            Form1->pb1->SetPosition(position);
            Application->ProcessMessages();
        }
        EXPECT_EQ(Form1->pb1->Position(), c.Shown);
        reference.setValue(c.Shown);
        Application->ProcessMessages();
        EXPECT_EQ(ShownOnTheWindow(Form1->pb1), ShownOnTheWindow(&reference))
            << "shown " << c.Shown;
        Form1->pb1->SetPosition(0);
        Application->ProcessMessages();
    }
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
    int Paints = 0;
};

// A style whose fill is cut into eight bands of alternating colours along its
// length, so that columns all along it change as the bar moves.
class LengthwiseBands : public QProxyStyle {
  public:
    LengthwiseBands() : QProxyStyle("fusion") {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
        if (element != CE_ProgressBar || bar == nullptr) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const QRect& r = bar->rect;
        const int fill = int(qint64(bar->progress - bar->minimum) * r.width() /
                             std::max(1, bar->maximum - bar->minimum));
        painter->fillRect(r, Qt::white);
        for (int band = 0; band < 8; ++band) {
            const int left = fill * band / 8, right = fill * (band + 1) / 8;
            painter->fillRect(QRect(r.left() + left, r.top(), right - left, r.height()),
                              band % 2 ? Qt::black : Qt::green);
        }
    }
};

// However a pass moves the bar, forwards by rows or by leaps, back, or to an
// end, what the window shows after each round of events is the style's own
// bar at the position painted last, with nothing left of an earlier one: in
// the window's style and in one that draws the fill along its whole length.
TEST_F(WindowLayout, ProgressBarMovedAsAPassMovesItShowsOnlyItsLastPaint) {
    std::vector<int> byRows;
    for (int row = 0; row <= 550; row += 10) byRows.push_back(row);
    byRows.push_back(0);
    const std::vector<std::vector<int>> moves = {
        byRows, {1, 3, 60, 61, 200, 286, 290, 300, 560, 561, 0}, {300, 200, 400, 100, 0}};
    LengthwiseBands lengthwise;
    QProgressBar reference(Form1->Panel1);
    PlaceReferenceBar(reference);
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
    for (QStyle* style : {Form1->pb1->style(), static_cast<QStyle*>(&lengthwise)}) {
        Form1->pb1->setStyle(style);
        reference.setStyle(style);
        Application->ProcessMessages();
        PaintCounter counter;
        Form1->pb1->installEventFilter(&counter);
        int painted = Form1->pb1->Position();
        for (const auto& positions : moves) {
            for (int position : positions) {
                Form1->pb1->SetPosition(position);
                const int paints = counter.Paints;
                Application->ProcessMessages();
                if (counter.Paints != paints) painted = position;
                reference.setValue(painted);
                reference.repaint();
                ASSERT_EQ(ShownOnTheWindow(Form1->pb1), ShownOnTheWindow(&reference))
                    << style->metaObject()->className() << " at " << position;
            }
        }
        Form1->pb1->removeEventFilter(&counter);
    }
    Form1->pb1->setStyle(nullptr);
}

// However wide the bar, the pieces it is shown in meet without a seam: every
// position looks as the style's own bar drawn in one piece.
TEST_F(WindowLayout, ProgressBarOfAnyWidthLooksAsTheStylesBar) {
    QWidget host;
    host.setGeometry(0, 0, 340, 40);
    TProgressBar bar(&host, 0, 561);
    QProgressBar reference(&host);
    reference.setRange(0, 561);
    reference.setTextVisible(false);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto shown = [&host](const QWidget& widget) {
        return host.screen()
            ->grabWindow(host.winId(), widget.x(), widget.y(), widget.width(), widget.height())
            .toImage();
    };
    // Narrower than a piece, one piece exactly, the window's bar, a sliver past two, several.
    for (int width : {20, 64, 125, 129, 330}) {
        bar.setGeometry(1, 2, width, 16);
        reference.setGeometry(1, 22, width, 16);
        for (int position : {0, 1, 9, 63, 64, 65, 128, 280, 489, 559, 560, 561}) {
            bar.SetPosition(position);
            bar.repaint();
            reference.setValue(position);
            reference.repaint();
            EXPECT_EQ(shown(bar), shown(reference)) << "width " << width << " at " << position;
        }
    }
}

// Assistive technology sees the bar as a progress bar with its range and position.
TEST_F(WindowLayout, ProgressBarIsAccessibleAsOne) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->pb1);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    QAccessibleValueInterface* value = bar->valueInterface();
    ASSERT_NE(value, nullptr);
    Form1->pb1->SetPosition(140);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), Form1->pb1->Max());
    EXPECT_EQ(value->currentValue().toInt(), 140);
    EXPECT_EQ(bar->childCount(), 0);
    EXPECT_EQ(bar->text(QAccessible::Value), QString::number(140 * 100 / Form1->pb1->Max()) + "%");
    Form1->pb1->SetPosition(0);
}

TEST_F(WindowLayout, OnlyButtonAndSliderTakeFocusInThatOrder) {
    for (QWidget* w : std::vector<QWidget*>{Form1->Image1, Form1->StatusBar1, Form1->Panel1,
                                            Form1->Label1, Form1->pb1}) {
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->metaObject()->className();
    }
    Form1->show();
    Form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
    Form1->Button1->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->TrackBar1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button1);
}

}  // namespace
