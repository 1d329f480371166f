#pragma once

#include <QMainWindow>

class TApplication;

// A top-level window with a menu bar above its client area. Closing it never
// hides it by itself: it asks the application to terminate, and the window
// stays until the message loop ends.
class TForm : public QMainWindow {
  public:
    explicit TForm(TApplication* owner);

    // Outer top-left corner in screen coordinates.
    void SetLeft(int left);
    void SetTop(int top);

    void Close() { close(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter runs the default button, as a dialog would.
    void keyPressEvent(QKeyEvent* event) override;

    TApplication* Owner;
};
