#include "toolkit/controls.h"

#include <algorithm>

#include "toolkit/application.h"

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
    setFocusPolicy(Qt::NoFocus);
}

void TStatusBar::SetSimpleText(const std::string& text) {
    if (text.empty()) {
        clearMessage();
    } else {
        showMessage(QString::fromStdString(text));
    }
    repaint();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

TLabel::TLabel(QWidget* parent, const std::string& caption)
    : QLabel(QString::fromStdString(caption), parent) {
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetBounds(int left, int top, int width, int height) {
    const QSize needed = sizeHint();
    setGeometry(left, top, std::max(width, needed.width()), std::max(height, needed.height()));
}

TButton::TButton(QWidget* parent, const std::string& caption)
    : QPushButton(QString::fromStdString(caption), parent) {
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) Application->Dispatch([this] { OnClick(this); });
    });
}

void TButton::SetOnClick(TNotifyEvent handler) {
    OnClick = std::move(handler);
}

TTrackBar::TTrackBar(QWidget* parent, int min, int max, int position)
    : QSlider(Qt::Horizontal, parent) {
    setRange(min, max);
    setValue(position);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(1);
    setFocusPolicy(Qt::StrongFocus);
}

TProgressBar::TProgressBar(QWidget* parent, int min, int max) : QProgressBar(parent) {
    setRange(min, max);
    setValue(min);
    setTextVisible(false);
    setFocusPolicy(Qt::NoFocus);
}
