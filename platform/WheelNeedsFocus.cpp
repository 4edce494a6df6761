/*
 * guard() gives each box its own filter, parented to the box, that swallows wheel events arriving
 * while the box lacks focus.
 */
#include "platform/WheelNeedsFocus.h"

#include <QEvent>
#include <QWidget>

void WheelNeedsFocus::guard(QWidget* box)
{
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(new WheelNeedsFocus(box));
}

bool WheelNeedsFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && !static_cast<QWidget*>(watched)->hasFocus()) {
        // Unaccepted, the wheel travels on to the parent.
        event->ignore();
        // Returning true keeps the box from turning.
        return true;
    }
    return QObject::eventFilter(watched, event);
}
