/*
 * Builds menus from Qt's menu bar and actions, and sends an item's command through the
 * application's Dispatch, where an exception ends in the error box.
 */
#include "toolkit/menus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <cassert>

#include "toolkit/application.h"

TMainMenu::TMainMenu(QMainWindow* form) : QObject(form), MenuBar(form->menuBar()) {}

TMenuItem::TMenuItem(TMainMenu* menu, const std::string& caption) : QObject(menu) {
    SubMenu = menu->Bar()->addMenu(QString::fromStdString(caption));
    // The menu's own action, so Action() also works for an item on the menu bar.
    Item = SubMenu->menuAction();
}

TMenuItem::TMenuItem(TMenuItem* parent, const std::string& caption) : QObject(parent) {
    assert(parent->SubMenu && "items nest only under an item of the menu bar");
    Item = parent->SubMenu->addAction(QString::fromStdString(caption));
    // User clicks and direct calls share the path through Click.
    connect(Item, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::SetOnClick(TNotifyEvent handler) {
    OnClick = std::move(handler);
}

void TMenuItem::Click() {
    if (OnClick) Application->Dispatch([this] { OnClick(this); });
}
