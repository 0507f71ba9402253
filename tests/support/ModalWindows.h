#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kovartest {

// Runs `action` from inside the modal loop of the next window of type T that is shown modally (the call that shows
// it does not return before the window closes). Polls every few milliseconds until the window is there.
template <class T>
void whenShownModally(std::function<void(T&)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, action = std::move(action)] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        action(*window);
    });
    poll->start();
}

} // namespace kovartest
