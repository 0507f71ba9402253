#pragma once

#include "support/WaitUntil.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kovartest {

// Shows the window and makes it the program's active window, as a click of the user's does; false when it did not
// become active within a few seconds.
inline bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return waitUntil([&] { return QApplication::activeWindow() == &window; }, 5000);
}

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

// Runs `onPaint` at every paint of `widget` while it lives: a window that works without handling events (a long
// drawing) still repaints itself, and that is the only moment a test can look in.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* widget, std::function<void()> onPaint) : onPaint_(std::move(onPaint))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            onPaint_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onPaint_;
};

} // namespace kovartest
