/*
 * Keeps the screen from blanking and the machine from idling by using whatever is on offer: the
 * ScreenSaver and logind inhibitors over D-Bus, and on an X display the screen-saver extension and
 * DPMS. Each KeepAwake counts as at most one hold on a shared ScreenInhibitor. The inhibitor acts
 * only when the count goes from zero to one, and again when it goes back to zero.
 * SystemScreenInhibitor, the process-wide instance, records in its fields what it changed so that
 * uninhibit undoes only that. m_method lists the means that took effect.
 */
#include "platform/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

namespace {

// Null unless the application is a QGuiApplication on the X11 platform, so every X11 step below is
// skipped elsewhere.
Display* x11Display()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// Through org.freedesktop.ScreenSaver and logind inhibitors where a D-Bus session offers them, and on an X
// display by suspending the screen saver and switching DPMS off (a single switch the X server does not count
// per client).
class SystemScreenInhibitor final : public ScreenInhibitor
{
public:
    void refresh() override;
    QString method() const override { return m_method; }

protected:
    void inhibit(const QString& reason) override;
    void uninhibit() override;

private:
    void holdDbus();
    void holdX11();
    void releaseDbus();
    void releaseX11();

    // Kept so that holdDbus can send the same reason again when refresh inhibits afresh.
    QString m_reason;
    QString m_method;
    // 0 means no ScreenSaver inhibit is held; releaseDbus and refresh both test for it.
    quint32 m_screenSaverCookie = 0;
    // A duplicate of the descriptor logind returned, owned here; -1 when none is held.
    int m_logindFd = -1;
    bool m_x11Suspended = false;
    // True only when DPMS was on and holdX11 switched it off, so releaseX11 turns back on only
    // what it turned off.
    bool m_dpmsWasEnabled = false;
};

} // namespace

ScreenInhibitor& ScreenInhibitor::system()
{
    // A function-local static: one inhibitor for the whole process, so holds from different
    // KeepAwake objects given it share one count.
    static SystemScreenInhibitor inhibitor;
    return inhibitor;
}

QStringList ScreenInhibitor::availableMethods()
{
    QStringList methods;
    const QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusMessage hasOwner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("NameHasOwner"));
        hasOwner << QStringLiteral("org.freedesktop.ScreenSaver");
        // May block this thread for up to 1500 ms if the bus does not answer.
        const QDBusMessage reply = session.call(hasOwner, QDBus::Block, 1500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().toBool())
            methods << QStringLiteral("dbus-screensaver");
    }
    // Qt initialises Xlib for threads, so its display may be asked from here.
    if (Display* display = x11Display()) {
        int event = 0, error = 0;
        // Reports what the X server supports, not what is currently held.
        if (XScreenSaverQueryExtension(display, &event, &error))
            methods << QStringLiteral("x11-screensaver");
        if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display))
            methods << QStringLiteral("x11-dpms");
    }
    return methods;
}

void ScreenInhibitor::take(const QString& reason)
{
    // Only the first take inhibits. Later ones only add to the count, and their reason goes
    // unused.
    if (m_holds++ == 0)
        inhibit(reason);
}

void ScreenInhibitor::giveBack()
{
    // The m_holds > 0 check keeps an unmatched giveBack from taking the count below zero.
    if (m_holds > 0 && --m_holds == 0)
        uninhibit();
}

KeepAwake::KeepAwake(QString reason, ScreenInhibitor& inhibitor)
    : m_reason(std::move(reason))
    , m_inhibitor(inhibitor)
{
}

KeepAwake::~KeepAwake()
{
    // A hold still taken is given back on destruction, so a KeepAwake that goes away cannot leave
    // the screen held.
    release();
}

void KeepAwake::hold()
{
    // m_held makes repeated hold or release calls count once, keeping the shared count balanced.
    if (m_held)
        return;
    m_held = true;
    m_inhibitor.take(m_reason);
}

void KeepAwake::release()
{
    if (!m_held)
        return;
    m_held = false;
    m_inhibitor.giveBack();
}

void KeepAwake::refresh()
{
    if (m_held)
        m_inhibitor.refresh();
}

void SystemScreenInhibitor::inhibit(const QString& reason)
{
    m_reason = reason;
    holdDbus();
    holdX11();
}

void SystemScreenInhibitor::uninhibit()
{
    releaseDbus();
    releaseX11();
    m_method.clear();
}

void SystemScreenInhibitor::refresh()
{
    // Resets the X idle timer on every refresh; the comma keeps both calls under the one if.
    if (Display* display = x11Display())
        XResetScreenSaver(display), XFlush(display);
    // A desktop session that restarted its screen saver service forgets our cookie: inhibit afresh.
    if (m_screenSaverCookie != 0) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        // The old cookie is dropped rather than un-inhibited, because the service that issued it
        // is no longer there.
        if (!saver.isValid()) {
            m_screenSaverCookie = 0;
            holdDbus();
        }
    }
}

void SystemScreenInhibitor::holdDbus()
{
    const QString app = QCoreApplication::applicationName();
    if (QDBusConnection::sessionBus().isConnected()) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (saver.isValid()) {
            // The returned cookie is what UnInhibit needs later in releaseDbus.
            QDBusReply<quint32> cookie = saver.call(QStringLiteral("Inhibit"), app, m_reason);
            if (cookie.isValid()) {
                m_screenSaverCookie = cookie.value();
                m_method += QStringLiteral("dbus-screensaver ");
            }
        }
    }
    if (QDBusConnection::systemBus().isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
            QDBusConnection::systemBus());
        if (logind.isValid()) {
            // A "block" inhibitor for idle and sleep lasts as long as the returned descriptor
            // stays open.
            QDBusReply<QDBusUnixFileDescriptor> fd = logind.call(QStringLiteral("Inhibit"),
                QStringLiteral("idle:sleep"), app, m_reason, QStringLiteral("block"));
            if (fd.isValid() && fd.value().isValid()) {
                // dup gives this object its own descriptor, because the one held by the reply's
                // QDBusUnixFileDescriptor is closed when the reply is destroyed.
                m_logindFd = ::dup(fd.value().fileDescriptor());
                m_method += QStringLiteral("logind ");
            }
        }
    }
}

void SystemScreenInhibitor::releaseDbus()
{
    if (m_screenSaverCookie != 0) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (saver.isValid())
            saver.call(QStringLiteral("UnInhibit"), m_screenSaverCookie);
        // Cleared even when the service cannot be reached, since the cookie has no further use.
        m_screenSaverCookie = 0;
    }
    if (m_logindFd >= 0) {
        ::close(m_logindFd); // closing the descriptor ends the logind inhibitor
        m_logindFd = -1;
    }
}

void SystemScreenInhibitor::holdX11()
{
    Display* display = x11Display();
    if (!display)
        return;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(display, &event, &error)) {
        // m_x11Suspended records this so that releaseX11 lifts the suspension.
        XScreenSaverSuspend(display, True);
        m_x11Suspended = true;
        m_method += QStringLiteral("x11-screensaver ");
    }
    if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo(display, &level, &enabled);
        // Remembered so that DPMS is switched back on only if it was on before.
        m_dpmsWasEnabled = enabled;
        if (enabled) {
            DPMSDisable(display);
            m_method += QStringLiteral("x11-dpms ");
        }
    }
    // Xlib buffers requests; the flush sends them to the server now rather than at some later
    // call.
    XFlush(display);
}

void SystemScreenInhibitor::releaseX11()
{
    Display* display = x11Display();
    if (!display)
        return;
    if (m_x11Suspended) {
        XScreenSaverSuspend(display, False);
        m_x11Suspended = false;
    }
    if (m_dpmsWasEnabled) {
        DPMSEnable(display);
        m_dpmsWasEnabled = false;
    }
    // Flushed for the same reason as in holdX11, so the screen saver and DPMS come back at once.
    XFlush(display);
}
