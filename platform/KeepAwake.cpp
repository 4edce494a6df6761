#include "platform/KeepAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <unistd.h>

namespace {

Display* x11Display()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

KeepAwake::KeepAwake(QString reason)
    : m_reason(std::move(reason))
{
}

KeepAwake::~KeepAwake()
{
    release();
}

void KeepAwake::hold()
{
    if (m_held)
        return;
    m_held = true;
    holdDbus();
    holdX11();
}

void KeepAwake::release()
{
    if (!m_held)
        return;
    m_held = false;
    releaseDbus();
    releaseX11();
    m_method.clear();
}

void KeepAwake::refresh()
{
    if (!m_held)
        return;
    if (Display* display = x11Display())
        XResetScreenSaver(display), XFlush(display);
    // A desktop session that restarted its screen saver service forgets our cookie: inhibit afresh.
    if (m_screenSaverCookie != 0) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (!saver.isValid()) {
            m_screenSaverCookie = 0;
            holdDbus();
        }
    }
}

void KeepAwake::holdDbus()
{
    const QString app = QCoreApplication::applicationName();
    if (QDBusConnection::sessionBus().isConnected()) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (saver.isValid()) {
            QDBusReply<quint32> cookie = saver.call(QStringLiteral("Inhibit"), app, m_reason);
            if (cookie.isValid()) {
                m_screenSaverCookie = cookie.value();
                m_method += QStringLiteral("dbus-screensaver ");
            }
        }
    }
    if (QDBusConnection::systemBus().isConnected()) {
        QDBusInterface logind(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
        if (logind.isValid()) {
            QDBusReply<QDBusUnixFileDescriptor> fd = logind.call(QStringLiteral("Inhibit"), QStringLiteral("idle:sleep"),
                                                                 app, m_reason, QStringLiteral("block"));
            if (fd.isValid() && fd.value().isValid()) {
                m_logindFd = ::dup(fd.value().fileDescriptor());
                m_method += QStringLiteral("logind ");
            }
        }
    }
}

void KeepAwake::releaseDbus()
{
    if (m_screenSaverCookie != 0) {
        QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/ScreenSaver"),
                             QStringLiteral("org.freedesktop.ScreenSaver"), QDBusConnection::sessionBus());
        if (saver.isValid())
            saver.call(QStringLiteral("UnInhibit"), m_screenSaverCookie);
        m_screenSaverCookie = 0;
    }
    if (m_logindFd >= 0) {
        ::close(m_logindFd); // closing the descriptor ends the logind inhibitor
        m_logindFd = -1;
    }
}

void KeepAwake::holdX11()
{
    Display* display = x11Display();
    if (!display)
        return;
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(display, &event, &error)) {
        XScreenSaverSuspend(display, True);
        m_x11Suspended = true;
        m_method += QStringLiteral("x11-screensaver ");
    }
    if (DPMSQueryExtension(display, &event, &error) && DPMSCapable(display)) {
        CARD16 level = 0;
        BOOL enabled = False;
        DPMSInfo(display, &level, &enabled);
        m_dpmsWasEnabled = enabled;
        if (enabled) {
            DPMSDisable(display);
            m_method += QStringLiteral("x11-dpms ");
        }
    }
    XFlush(display);
}

void KeepAwake::releaseX11()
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
    XFlush(display);
}
