#pragma once

#include "e2e/ProgramRun.h"

#include <QProcess>

// A session bus of the test's own, on which the accessibility bus is started, and the program's windows read
// and pressed through it by a script (tests/e2e/atspi_*.py), as a screen reader or a user would.
class AccessibilityBus
{
public:
    // Starts the bus and, on it, the accessibility bus, so that the first program launched finds it running
    // instead of racing its start.
    void start()
    {
        m_sessionBus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_sessionBus.waitForStarted(3000) || !m_sessionBus.waitForReadyRead(5000))
            return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_sessionBus.readLine().trimmed());
        QProcess activation;
        activation.start(QStringLiteral("dbus-send"),
            { QStringLiteral("--session"), QStringLiteral("--print-reply"),
                QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus.GetAddress") });
        activation.waitForFinished(10000);
    }

    ~AccessibilityBus()
    {
        m_sessionBus.terminate();
        m_sessionBus.waitForFinished(3000);
    }

    // Sets the program to run on the X display, where Qt offers its widgets to the bus; false when there is
    // no display or no bus.
    static bool makeAccessible(ProgramRun& run)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        run.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        run.setEnvironment(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return true;
    }

    // Runs a script's command on the program; its output lines.
    static QStringList script(const QString& path, const ProgramRun& run, const QString& command)
    {
        QProcess script;
        // Debian's own Python, where python3-gi is installed.
        script.start(QStringLiteral("/usr/bin/python3"), { path, QString::number(run.processId()), command });
        script.waitForFinished(60000);
        return QString::fromUtf8(script.readAllStandardOutput() + script.readAllStandardError())
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess m_sessionBus;
};
