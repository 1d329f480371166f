#pragma once

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <functional>
#include <string>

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

// A continuous progress bar without text.
class TProgressBar : public QProgressBar {
  public:
    TProgressBar(QWidget* parent, int min, int max);

    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
};
