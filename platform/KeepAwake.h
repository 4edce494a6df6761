#pragma once

#include <QString>

// Keeps the screen saver and idle sleep away while held: through org.freedesktop.ScreenSaver and logind
// inhibitors where a D-Bus session offers them, else by suspending the X11 screen saver (and DPMS).
// Replaces synthetic mouse clicks, which would land on whatever window lies under the pointer.
class KeepAwake {
public:
    explicit KeepAwake(QString reason);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void hold();
    void release();
    // Called by the keep-awake timers: renews the inhibition (an X11 screen-saver reset, a lost D-Bus cookie).
    void refresh();
    bool isHeld() const { return m_held; }
    // Which mechanisms are in force, e.g. "x11-screensaver", "dbus-screensaver" (empty when none is available).
    QString method() const { return m_method; }

private:
    void holdDbus();
    void holdX11();
    void releaseDbus();
    void releaseX11();

    QString m_reason;
    bool m_held = false;
    QString m_method;
    quint32 m_screenSaverCookie = 0;
    int m_logindFd = -1;
    bool m_x11Suspended = false;
    bool m_dpmsWasEnabled = false;
};
