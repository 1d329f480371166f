#include "toolkit/application.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QMessageBox>
#include <QScreen>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/form.h"

TApplication* Application = nullptr;

namespace {

TScreen ScreenObject;

// exit, not quit: quit would first ask every window to close, and ours refuse.
void EndEventLoops() {
    QApplication::exit(0);
}
QtMessageHandler PreviousMessageHandler = nullptr;

// Qt aborts on a fatal error (no display, for one); a program that cannot show
// its window reports it and fails with 1 instead.
void ExitOnFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        if (PreviousMessageHandler) {
            PreviousMessageHandler(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        }
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                 qPrintable(text));
    std::_Exit(1);
}

// Catches what escapes an event handler, so that no exception unwinds through
// Qt's event dispatch.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv, TApplication& owner)
        : QApplication(argc, argv), Owner(owner) {}

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Owner.ShowException(error);
            return false;
        }
    }

  private:
    TApplication& Owner;
};

// Another program may destroy the main window on the X server (xdotool
// windowclose, for one); Qt hears of it only as a raw event and lets it pass,
// which would leave the program running without a window. Such an end is taken
// as a close.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
  public:
    explicit DestroyedWindowWatch(TApplication& owner) : Owner(owner) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        // The X protocol's DestroyNotify: its code in the first byte (the top
        // bit tells a sent event), the destroyed window at byte 8.
        constexpr uint8_t kDestroyNotify = 17;
        const auto* event = static_cast<const uint8_t*>(message);
        if ((event[0] & 0x7F) != kDestroyNotify) return false;
        uint32_t window = 0;
        std::memcpy(&window, event + 8, sizeof window);
        const TForm* main = Owner.MainForm();
        if (main != nullptr && main->internalWinId() == window) Owner.Terminate();
        return false;
    }

  private:
    TApplication& Owner;
};

}  // namespace

TScreen* Screen = &ScreenObject;

TApplication::TApplication(int& argc, char** argv) {
    PreviousMessageHandler = qInstallMessageHandler(ExitOnFatalMessage);
    Qt = std::make_unique<GuardedApplication>(argc, argv, *this);
    WindowWatch = std::make_unique<DestroyedWindowWatch>(*this);
    Qt->installNativeEventFilter(WindowWatch.get());
    Application = this;
}

TApplication::~TApplication() {
    Forms.clear();
    Qt->removeNativeEventFilter(WindowWatch.get());
    Qt.reset();
    Application = nullptr;
    qInstallMessageHandler(PreviousMessageHandler);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    Forms.push_back(std::move(form));
}

int TApplication::Run() {
    if (TForm* main = MainForm()) main->show();
    if (TerminateRequested) return 0;
    return QApplication::exec();
}

void TApplication::ProcessMessages() {
    QApplication::processEvents();
}

void TApplication::ShowException(const std::exception& error) {
    const RunningCommand running(*this);  // a Quit meanwhile must not close the box unanswered
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title()),
                    QString::fromLocal8Bit(error.what()), QMessageBox::Ok, MainForm());
    box.exec();
}

void TApplication::Terminate() {
    TerminateRequested = true;
    // Ending the loops now would also end a box that is yet to be shown.
    if (RunningCommands == 0) EndEventLoops();
}

void TApplication::CommandEnded() {
    if (--RunningCommands == 0 && TerminateRequested) EndEventLoops();
}

std::string TApplication::Title() const {
    return QCoreApplication::applicationName().toStdString();
}

int TScreen::Width() const {
    return QGuiApplication::primaryScreen()->geometry().width();
}

int TScreen::Height() const {
    return QGuiApplication::primaryScreen()->geometry().height();
}
