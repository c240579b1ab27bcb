#pragma once
// Acting on modal windows from inside their own event loop.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// Runs Action on the first shown modal window of class T; after about ten seconds without one it
// fails the test and closes whatever modal window there is, so that no test can hang.
template <class T> void WhenModal(std::function<void(T*)> Action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, Action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* window = qobject_cast<T*>(modal); window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            Action(window);
            return;
        }
        if (++*polls < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the modal window never appeared";
        if (modal)
            modal->close();
    });
    timer->start();
}
