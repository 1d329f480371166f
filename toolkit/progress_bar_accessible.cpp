/*
 * Presents a TProgressBar to assistive technology as a read-only value with a percentage text,
 * read from the bar at each query.
 */
#include "toolkit/progress_bar_accessible.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QString>

#include "toolkit/controls.h"

namespace {

class ProgressBarInterface : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit ProgressBarInterface(TProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast picks the right base before the pointer becomes void*, as the two bases lie at
        // different addresses.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The position as a share of the range, as a bar with text would show it.
    QString text(QAccessible::Text type) const override {
        if (type != QAccessible::Value) return QAccessibleWidget::text(type);
        // 64 bits keep a wide range from overflowing. With a range of -50 to 150, position 0 gives
        // 50 * 100 / 200 = 25%; an empty range counts as 100%.
        const qint64 range = qint64(Bar().Max()) - Bar().Min();
        const qint64 done = qint64(Bar().Position()) - Bar().Min();
        return QString::number(range > 0 ? done * 100 / range : 100) + QLatin1Char('%');
    }

    QVariant currentValue() const override { return Bar().Position(); }
    void setCurrentValue(const QVariant&) override {}  // only the pass moves it
    QVariant maximumValue() const override { return Bar().Max(); }
    QVariant minimumValue() const override { return Bar().Min(); }
    QVariant minimumStepSize() const override { return 0; }

  private:
    // The cast holds because the factory below makes this interface for a TProgressBar only.
    const TProgressBar& Bar() const { return *static_cast<const TProgressBar*>(object()); }
};

}  // namespace

QAccessibleInterface* AccessibleProgressBar(const QString&, QObject* object) {
    // Qt offers the factory other objects too; null leaves them to the other factories.
    auto* bar = dynamic_cast<TProgressBar*>(object);
    return bar != nullptr ? new ProgressBarInterface(bar) : nullptr;
}
