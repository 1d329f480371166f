/*
 * Keeps a modal box from blocking a test: the timer also fires inside the box's own event loop,
 * where Answer notes what the box shows and clicks OK, so that the blocked call can return.
 */
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

// Answers every modal message box with OK and remembers the last one.
class MessageBoxAnswerer {
  public:
    MessageBoxAnswerer() {
        QObject::connect(&Poll, &QTimer::timeout, [this] { Answer(); });
        Poll.start(5);
    }

    int Seen = 0;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;

  private:
    void Answer() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        ++Seen;
        // Copied before the click, which closes the box.
        Title = box->windowTitle();
        Text = box->text();
        Icon = box->icon();
        Buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    }

    QTimer Poll;
};
