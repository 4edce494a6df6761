#pragma once

#include <QObject>

class QWidget;

// A box that turns with the mouse wheel only while it has the keyboard focus. Qt's boxes take every wheel
// notch that passes over them, so a touchpad scroll while the pointer crosses a window would silently change
// an exam time or an offset; here such a wheel goes on to the window behind the box.
class WheelNeedsFocus : public QObject
{
    Q_OBJECT

public:
    // The box gets its focus from a click or Tab only, no longer from the wheel.
    static void guard(QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};
