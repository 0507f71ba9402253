#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace grafictest {

// A mouse event at `at` (the panel's pixels) sent straight to `panel`, as the window's panels receive them.
inline void mouseOnPanel(QWidget* panel, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(panel->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &e);
}

} // namespace grafictest
