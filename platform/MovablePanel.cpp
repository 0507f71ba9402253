/*
 * Moves attached panels with the pointer. The event filter passes each press and move on a watched
 * panel to mouseDown and mouseMove, which round and shift, and it never consumes an event. A
 * destroyed connection drops deleted panels from the list.
 */
#include "platform/MovablePanel.h"

#include "platform/Numbers.h"

#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace platform {

MovablePanels::MovablePanels(QObject* parent) : QObject(parent) {}

void MovablePanels::attach(QWidget* panel)
{
    // Null and already attached panels are ignored, so each panel gets one filter and one
    // connection.
    if (!panel || std::find(panels_.begin(), panels_.end(), panel) != panels_.end())
        return;
    panels_.push_back(panel);
    panel->installEventFilter(this);
    QObject::connect(panel, &QObject::destroyed, this, [this, panel] {
        panels_.erase(std::remove(panels_.begin(), panels_.end(), panel), panels_.end());
    });
}

void MovablePanels::mouseDown(double x, double y)
{
    dragStartX_ = static_cast<int>(roundHalfEven(x));
    dragStartY_ = static_cast<int>(roundHalfEven(y));
}

void MovablePanels::mouseMove(QWidget* panel, Qt::MouseButtons buttons, double x, double y)
{
    if (buttons != Qt::LeftButton)
        return;
    // The panel moves under the pointer, so after each shift the pointer is back at the anchor in
    // panel pixels; the next move again shifts by the offset from the anchor.
    const int dx = static_cast<int>(roundHalfEven(x)) - dragStartX_;
    const int dy = static_cast<int>(roundHalfEven(y)) - dragStartY_;
    // A move that rounds to the anchor leaves the panel where it is.
    if (dx != 0 || dy != 0)
        panel->move(panel->x() + dx, panel->y() + dy);
}

bool MovablePanels::eventFilter(QObject* watched, QEvent* event)
{
    auto* panel = qobject_cast<QWidget*>(watched);
    if (!panel)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        mouseDown(e->position().x(), e->position().y());
    } else if (event->type() == QEvent::MouseMove) {
        const auto* e = static_cast<QMouseEvent*>(event);
        mouseMove(panel, e->buttons(), e->position().x(), e->position().y());
    }
    return false;
}

} // namespace platform
