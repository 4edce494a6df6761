#pragma once

#include <QString>
#include <QStringList>

// What keeps the screen saver and idle sleep away, taken and given back as a whole. It counts its holds: the
// inhibition is taken on the first hold and given back on the last release, so one window giving up its hold
// does not switch display power saving back on while another window still needs the screen.
class ScreenInhibitor
{
public:
    virtual ~ScreenInhibitor() = default;

    // The program's one inhibition of the desktop's screen saver and idle sleep (see SystemScreenInhibitor).
    static ScreenInhibitor& system();
    // The mechanisms that system() could use to keep the screen on here ("dbus-screensaver",
    // "x11-screensaver", "x11-dpms"), found by asking, without taking any. Safe on a worker thread.
    static QStringList availableMethods();

    void take(const QString& reason);
    void giveBack();
    int holds() const { return m_holds; }

    // Renews the inhibition (an X11 screen-saver reset, a lost D-Bus cookie).
    virtual void refresh() = 0;
    // Which mechanisms are in force, e.g. "x11-screensaver dbus-screensaver" (empty when none is available).
    virtual QString method() const = 0;

protected:
    virtual void inhibit(const QString& reason) = 0;
    virtual void uninhibit() = 0;

private:
    int m_holds = 0;
};

// One holder's hold on the screen inhibition (each window that needs the screen awake owns one). Holding
// twice holds once, releasing twice releases once, so a holder can never give back another holder's hold.
// Replaces synthetic mouse clicks, which would land on whatever window lies under the pointer.
class KeepAwake
{
public:
    explicit KeepAwake(QString reason, ScreenInhibitor& inhibitor = ScreenInhibitor::system());
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void hold();
    void release();
    // Called by the keep-awake timers while this holder holds.
    void refresh();
    bool isHeld() const { return m_held; }
    QString method() const { return m_held ? m_inhibitor.method() : QString(); }

private:
    QString m_reason;
    ScreenInhibitor& m_inhibitor;
    bool m_held = false;
};
