#pragma once

#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// Turns the mouse wheel over the middle of a shown widget (negative notches: towards the user), delivered as
// the window system delivers it: Qt then lands it on the child under the pointer, gives the keyboard focus by
// the focus policy and passes a wheel nobody accepts on to the parent, exactly as with a real mouse.
inline void turnWheel(QWidget* widget, int notches = -1)
{
    QWidget* window = widget->window();
    const QPointF local = widget->mapTo(window, QPointF(widget->rect().center()));
    QWindowSystemInterface::handleWheelEvent(
        window->windowHandle(), local, window->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches));
    QWindowSystemInterface::flushWindowSystemEvents();
}
