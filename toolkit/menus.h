#pragma once

#include <QObject>
#include <string>

#include "toolkit/controls.h"

class QAction;
class QMenu;
class QMenuBar;
class QMainWindow;

// The menu bar of a form.
class TMainMenu : public QObject {
  public:
    explicit TMainMenu(QMainWindow* form);

    QMenuBar* Bar() const { return MenuBar; }

  private:
    QMenuBar* MenuBar;
};

// A menu entry: on the menu bar it opens a menu of further items, inside a
// menu it runs its command. No shortcut keys.
class TMenuItem : public QObject {
  public:
    TMenuItem(TMainMenu* menu, const std::string& caption);
    TMenuItem(TMenuItem* parent, const std::string& caption);

    void SetOnClick(TNotifyEvent handler);
    // Runs the command as a click would.
    void Click();

    QAction* Action() const { return Item; }

  private:
    QMenu* SubMenu = nullptr;  // only for items on the menu bar
    QAction* Item;
    TNotifyEvent OnClick;
};
