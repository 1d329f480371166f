#pragma once

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <functional>
#include <string>

class QPainter;
class QStyleOptionProgressBar;

// A command bound to a control's event; it receives the control as sender.
using TNotifyEvent = std::function<void(QObject* sender)>;

// A status line with one field across its width and no size grip.
class TStatusBar : public QStatusBar {
  public:
    explicit TStatusBar(QWidget* parent);

    // Shows the text at once, without waiting for the next event processing.
    void SetSimpleText(const std::string& text);
    std::string SimpleText() const { return currentMessage().toStdString(); }
};

// A plain container with a lowered one-pixel bevel.
class TPanel : public QFrame {
  public:
    explicit TPanel(QWidget* parent);
};

// A caption that grows to fit its text, as the designed size holds only for
// the designed font.
class TLabel : public QLabel {
  public:
    TLabel(QWidget* parent, const std::string& caption);

    void SetBounds(int left, int top, int width, int height);
};

// A push button; the default button of a form also answers Enter.
class TButton : public QPushButton {
  public:
    TButton(QWidget* parent, const std::string& caption);

    void SetDefault(bool isDefault) { setDefault(isDefault); }
    void SetOnClick(TNotifyEvent handler);

  private:
    TNotifyEvent OnClick;
};

// A horizontal slider with a tick at every value, ticks below.
class TTrackBar : public QSlider {
  public:
    TTrackBar(QWidget* parent, int min, int max, int position);

    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
};

// A continuous progress bar without text, drawn by the style as its own bars.
// A new position is painted with the window's other changes when events are
// next processed, once it moves the bar by a chunk of the style's or reaches
// an end of the range: the bar's paint costs more than a batch of picture rows,
// and where the style is known to draw the fill up to its edge and no further,
// a move forwards repaints only the columns around the old and the new edge.
class TProgressBar : public QWidget {
  public:
    TProgressBar(QWidget* parent, int min, int max);

    int Min() const { return Minimum; }
    int Max() const { return Maximum; }
    int Position() const { return Value; }
    // A position outside [Min, Max] is ignored.
    void SetPosition(int position);

    // Draws the whole bar as the style does; painter's device may show only part of it.
    void PaintBar(QPainter& painter) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool ShowsChange() const;
    void UpdateChangedPart();
    int EdgeAt(int position) const;
    void InitOption(QStyleOptionProgressBar& option) const;

    int Minimum;
    int Maximum;
    int Value;
    int Painted;  // the position the bar shows
};
