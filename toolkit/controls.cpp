#include "toolkit/controls.h"

#include <QAccessible>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cstdlib>

#include "toolkit/application.h"
#include "toolkit/progress_bar_accessible.h"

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

TProgressBar::TProgressBar(QWidget* parent, int min, int max)
    : QWidget(parent), Minimum(min), Maximum(std::max(min, max)), Value(min), Painted(min) {
    static const bool accessible = (QAccessible::installFactory(&AccessibleProgressBar), true);
    (void)accessible;
    setFocusPolicy(Qt::NoFocus);
}

void TProgressBar::SetPosition(int position) {
    if (position < Minimum || position > Maximum || position == Value) return;
    Value = position;
    if (ShowsChange()) UpdateChangedPart();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, Value);
        QAccessible::updateAccessibility(&event);
    }
}

// The style's bars repaint once the change since the last paint spans more
// than a chunk of the bar's width, and at either end of the range.
bool TProgressBar::ShowsChange() const {
    if (Value == Minimum || Value == Maximum) return true;
    const qint64 chunk = style()->pixelMetric(QStyle::PM_ProgressBarChunkWidth, nullptr, this);
    const qint64 moved = std::abs(qint64(Value) - Painted);
    return moved * width() > chunk * (qint64(Maximum) - Minimum);
}

namespace {

// The fusion style's fill changes no column more than 3 from its edge as the
// bar moves, whatever its width; other styles, or the fusion style under a
// style sheet or a proxy (named otherwise), may draw the fill along its length.
constexpr int kEdgeReach = 8;

bool DrawsFillToItsEdgeOnly(const QStyle& style) {
    return style.name() == QLatin1String("fusion");
}

}  // namespace

void TProgressBar::UpdateChangedPart() {
    if (Value == Minimum || Value == Maximum || Value < Painted ||
        !DrawsFillToItsEdgeOnly(*style())) {
        update();
        return;
    }
    const int left = EdgeAt(Painted) - kEdgeReach, right = EdgeAt(Value) + kEdgeReach;
    update(QRect(left, 0, right - left, height()));
}

// The column of the fill's edge at position, as a share of the bar's width.
int TProgressBar::EdgeAt(int position) const {
    return int(qint64(position - Minimum) * width() / (qint64(Maximum) - Minimum));
}

void TProgressBar::InitOption(QStyleOptionProgressBar& option) const {
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.minimum = Minimum;
    option.maximum = Maximum;
    option.progress = Value;
    option.textAlignment = Qt::AlignLeft;
    option.textVisible = false;
}

namespace {

// The raster engine hands a line longer than about 96 pixels to worker threads
// and waits for them, which on a busy machine costs a render pass more than the
// paint itself. The bar is therefore shown through strips narrower than that,
// each a child widget: its own bounds clip what the style draws, which a clip
// set on the painter would not, as the style replaces it.
constexpr int kStripWidth = 64;

class BarStrip : public QWidget {
  public:
    BarStrip(TProgressBar& bar, int left) : QWidget(&bar), Bar(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(left, 0, std::min(kStripWidth, bar.width() - left), bar.height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.translate(-x(), 0);
        Bar.PaintBar(painter);
    }

  private:
    const TProgressBar& Bar;
};

}  // namespace

void TProgressBar::PaintBar(QPainter& painter) const {
    QStyleOptionProgressBar option;
    InitOption(option);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
}

void TProgressBar::paintEvent(QPaintEvent*) {
    Painted = Value;  // the strips paint it
}

void TProgressBar::resizeEvent(QResizeEvent*) {
    for (QWidget* strip : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete strip;
    for (int left = 0; left < width(); left += kStripWidth) (new BarStrip(*this, left))->show();
}
