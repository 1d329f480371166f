/*
 * Refuses to close the window and asks the application to terminate instead, and lets Enter click
 * the default button.
 */
#include "toolkit/form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "toolkit/application.h"

TForm::TForm(TApplication* owner) : Owner(owner) {}

void TForm::SetLeft(int left) {
    move(left, y());
}

void TForm::SetTop(int top) {
    move(x(), top);
}

void TForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    Owner->Terminate();
}

void TForm::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier, which must not count as a modifier; Shift+Enter
    // goes on to the base class.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
    }
    QMainWindow::keyPressEvent(event);
}
