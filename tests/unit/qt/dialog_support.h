#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <vector>

// Driving the dialogs on Qt's offscreen platform with real key events.
namespace qlx::test {

struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
};

inline QWidget* VisibleWindow(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

inline void Key(QWidget* target, int key, const QString& text = {},
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &release);
}

// Letters and digits, as the keyboard makes them.
inline void TypeKeys(QWidget* target, const QString& text) {
    for (QChar c : text) Key(target, c.toUpper().unicode(), QString(c));
}

// Answers every message box with its one button, noting what it said.
inline void AnswerBoxes(QTimer& watch, std::vector<SeenBox>& boxes) {
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&boxes] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        SeenBox seen{box->windowTitle(), box->text(), {}};
        for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
        boxes.push_back(seen);
        box->buttons().front()->click();
    });
    watch.start();
}

}  // namespace qlx::test
