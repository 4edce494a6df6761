#pragma once

#include "support/ProcessEnd.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

// One sound the program started, as the driver saw it.
struct ProgramStep
{
    QTime wallClock; // the program's (moved) wall clock
    qint64 sinceLaunchMs = 0;
    QString sound; // a file name, or "speech:" and the text
};

// One heartbeat of the program's event loop.
struct ProgramBeat
{
    QTime wallClock;
    qint64 sinceLaunchMs = 0;
};

// The real program (tests/e2e/driver.cpp), run as a process of its own in a fresh program folder, with the
// wall clock moved by libfaketime so that a chosen time of day comes a few seconds after launch. The program
// has no hook for this: libfaketime is preloaded and shifts the real clock by whole seconds (the monotonic
// clock, which timers and GStreamer use, stays real).
class ProgramRun
{
public:
    explicit ProgramRun(bool withSupplySounds = true)
    {
        if (withSupplySounds) {
            const QDir bin(QStringLiteral(LZ_BIN_DIR));
            for (const QString& name : bin.entryList({ QStringLiteral("*.wav") }, QDir::Files))
                QFile::copy(bin.filePath(name), path(name));
        }
    }

    // A file of a library package, under /usr/lib/<architecture>/; empty when it is not installed.
    static QString systemLibraryFile(const QString& relativePath)
    {
        for (const QString& dir :
            QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString candidate = QStringLiteral("/usr/lib/%1/%2").arg(dir, relativePath);
            if (QFile::exists(candidate))
                return candidate;
        }
        return {};
    }

    static QString fakeTimeLibrary()
    {
        return systemLibraryFile(QStringLiteral("faketime/libfaketime.so.1"));
    }

    // A start of the program on the folder of an earlier run, which must outlive this one.
    explicit ProgramRun(const QString& folder)
        : m_sharedFolder(folder)
    {
    }

    // The program's folder: one set for it, else the shared one, else a folder of its own.
    QString folder() const
    {
        if (!m_programFolder.isEmpty())
            return m_programFolder;
        return m_sharedFolder.isEmpty() ? m_folder.path() : m_sharedFolder;
    }
    QString path(const QString& name) const
    {
        return QDir(m_sharedFolder.isEmpty() ? m_folder.path() : m_sharedFolder).filePath(name);
    }

    // Slots 1, 2 ... in the order added, as "subject,hour,minute,duration".
    void addSlot(const QString& texts) { m_arguments << QStringLiteral("--slot") << texts; }
    void setVoice(const QString& radioButton) { m_arguments << QStringLiteral("--voice") << radioButton; }
    // Runs at least this long after launch, then until nothing has sounded for a while.
    void setSeconds(int seconds) { m_arguments << QStringLiteral("--seconds") << QString::number(seconds); }
    // Gives up (ends with code 3) after this long; 120 s unless set.
    void setTimeout(int seconds) { m_arguments << QStringLiteral("--timeout") << QString::number(seconds); }
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }
    // The program's folder instead of the fresh one (an installed copy's); the driver found elsewhere than
    // the build put it.
    void setProgramFolder(const QString& dir) { m_programFolder = dir; }
    void setDriver(const QString& path) { m_driver = path; }
    // The program leaves only as told by click(), not by itself once its sounds have played.
    void takeCommands() { m_arguments << QStringLiteral("--commands"); }
    // A command to the driver's stdin (see driver.cpp).
    bool command(const QByteArray& line)
    {
        m_process.write(line + '\n');
        return m_process.waitForBytesWritten(5000);
    }
    // Clicks a button of the main window, as a user does; a "clicked" line follows.
    void click(const QString& button) { command("click " + button.toUtf8()); }
    // "停止" then "退出", as a user leaves.
    void stopAndQuit()
    {
        click(QStringLiteral("Button2"));
        click(QStringLiteral("Button3"));
    }
    void setMinimised() { m_arguments << QStringLiteral("--minimised"); }

    // Launches the program with its wall clock reading `wallClock` today (to the second). With movableClock
    // the shift is read from a file on every clock reading, so that moveClock() can change it during the run.
    bool start(const QTime& wallClock, bool movableClock = false)
    {
        const QDateTime now = QDateTime::currentDateTime();
        m_offset = qRound64(now.msecsTo(QDateTime(now.date(), wallClock)) / 1000.0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(m_environment);
        environment.insert(QStringLiteral("LD_PRELOAD"), fakeTimeLibrary());
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        if (movableClock) {
            environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile());
            environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
            moveClock(0);
        } else {
            environment.insert(QStringLiteral("FAKETIME"), offsetText(m_offset));
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(m_driver, QStringList { QStringLiteral("--dir"), folder() } + m_arguments);
        return m_process.waitForStarted(5000);
    }

    // Moves the program's wall clock by `seconds` from where start() set it (a movable clock only).
    void moveClock(qint64 seconds)
    {
        // Replaced whole, so that the program never reads a half-written shift.
        QSaveFile file(clockFile());
        file.open(QIODevice::WriteOnly);
        file.write(offsetText(m_offset + seconds).toLatin1() + '\n');
        file.commit();
    }

    // Waits until the program has started `count` sounds in all; false when that did not happen within `ms`.
    bool waitForSteps(int count, int ms = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        while (QString::fromUtf8(m_received)
                   .count(QRegularExpression(QStringLiteral("^step\t"), QRegularExpression::MultilineOption))
            < count) {
            if (timer.hasExpired(ms) || m_process.state() != QProcess::Running)
                return false;
            m_process.waitForReadyRead(100);
            m_received += m_process.readAllStandardOutput();
        }
        return true;
    }

    // Waits until the program's wall clock, as start() set it, reads `time`.
    void waitUntil(const QTime& time) const
    {
        const QDateTime now = programTime(QDateTime::currentDateTime());
        const qint64 ms = now.msecsTo(QDateTime(now.date(), time));
        if (ms > 0)
            QThread::msleep(ulong(ms));
    }

    // Waits for the next line of the given kind the program prints, and returns its fields; empty when none
    // came in time.
    QStringList waitForLine(const QString& kind, int ms = 60000)
    {
        QElapsedTimer waiting;
        waiting.start();
        for (;;) {
            for (qsizetype end = m_received.indexOf('\n', m_scanned); end >= 0;
                 end = m_received.indexOf('\n', m_scanned)) {
                const QStringList fields
                    = QString::fromUtf8(m_received.mid(m_scanned, end - m_scanned)).split(QLatin1Char('\t'));
                m_scanned = end + 1;
                if (fields.value(0) == kind)
                    return fields;
            }
            const qint64 left = ms - waiting.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left)))
                return {};
            m_received += m_process.readAllStandardOutput();
        }
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

    // Ends the program as a crash would: at once, with nothing cleaned up.
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool waitForExit(int ms = 120000)
    {
        const bool ended = waitForEnd(m_process, ms);
        if (!ended) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        parse(QString::fromUtf8(m_received + m_process.readAllStandardOutput()));
        m_errors = QString::fromLocal8Bit(m_process.readAllStandardError());
        return ended;
    }

    // True when the program left through Stop and "退出" (no crash, no hang, no abort).
    bool exitedNormally() const
    {
        return m_exitLine && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // True when the process ended by itself with exit code 0, whether or not it ran.
    bool endedCleanly() const
    {
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // The program's wall clock at a moment of the real one (as start() set it).
    QDateTime programTime(const QDateTime& real) const { return real.addSecs(m_offset); }

    const QList<ProgramStep>& steps() const { return m_steps; }
    QStringList sounds() const
    {
        QStringList names;
        for (const ProgramStep& step : m_steps)
            names << step.sound;
        return names;
    }
    const QList<ProgramBeat>& beats() const { return m_beats; }
    // When the driver clicked each button, and when the program ended, in ms since launch.
    const QList<QPair<QString, qint64>>& clicks() const { return m_clicks; }
    qint64 exitMs() const { return m_exitMs; }
    // When the reader's "播放" was pressed (the "read" command), on the program's clock.
    QTime readingPressed() const { return m_readingPressed; }
    const QStringList& informs() const { return m_informs; }
    // Each request of a later start to come to the front: "minimised" and "active" after it, as 0 or 1.
    const QList<QStringList>& frontRequests() const { return m_frontRequests; }
    // Error messages, but for what the pre-flight check at "启动" found (that depends on the machine).
    const QStringList& errors() const { return m_errorMessages; }
    const QStringList& checkMessages() const { return m_checkMessages; }
    // What the "播放记录" window said above its table, each time the "journal" command opened it.
    const QStringList& journalMessages() const { return m_journalMessages; }
    // "enabled" and "checked" of a control the driver reports before Start.
    bool isEnabled(const QString& control) const
    {
        return m_states.value(control).value(0) == QLatin1String("1");
    }
    bool isChecked(const QString& control) const
    {
        return m_states.value(control).value(1) == QLatin1String("1");
    }
    // Everything the program wrote, for a failure's message.
    QString transcript() const { return m_output + m_errors; }

private:
    QString clockFile() const { return m_clockDir.filePath(QStringLiteral("faketime")); }

    static QString offsetText(qint64 seconds)
    {
        return (seconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(qAbs(seconds));
    }

    void parse(const QString& output)
    {
        m_output = output;
        for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            const QString kind = fields.value(0);
            if (kind == QLatin1String("step")) {
                const QString prefix
                    = fields.value(3) == QLatin1String("speech") ? QStringLiteral("speech:") : QString();
                m_steps.append({ QTime::fromString(fields.value(1), QStringLiteral("HH:mm:ss.zzz")),
                    fields.value(2).toLongLong(), prefix + fields.value(4) });
            } else if (kind == QLatin1String("beat")) {
                m_beats.append({ QTime::fromString(fields.value(1), QStringLiteral("HH:mm:ss.zzz")),
                    fields.value(2).toLongLong() });
            } else if (kind == QLatin1String("message")) {
                const QString text = fields.value(2).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
                if (text.startsWith(QStringLiteral("开考前检查")))
                    m_checkMessages << text;
                else
                    (fields.value(1) == QLatin1String("inform") ? m_informs : m_errorMessages) << text;
            } else if (kind == QLatin1String("state")) {
                m_states.insert(fields.value(1), fields.mid(2));
            } else if (kind == QLatin1String("clicked")) {
                m_clicks.append({ fields.value(1), fields.value(2).toLongLong() });
            } else if (kind == QLatin1String("front")) {
                m_frontRequests << fields.mid(1);
            } else if (kind == QLatin1String("reading")) {
                m_readingPressed = QTime::fromString(fields.value(1), QStringLiteral("HH:mm:ss.zzz"));
            } else if (kind == QLatin1String("journal")) {
                m_journalMessages << fields.value(1);
            } else if (kind == QLatin1String("exit")) {
                m_exitLine = true;
                m_exitMs = fields.value(1).toLongLong();
            }
        }
    }

    QTemporaryDir m_folder;
    QString m_programFolder;
    QString m_driver = QStringLiteral(LZ_E2E_DRIVER);
    QString m_sharedFolder;
    QTemporaryDir m_clockDir;
    QStringList m_arguments;
    QProcessEnvironment m_environment;
    QProcess m_process;
    qint64 m_offset = 0;
    QList<ProgramStep> m_steps;
    QList<ProgramBeat> m_beats;
    QByteArray m_received; // read while waiting for a line
    qsizetype m_scanned = 0;
    QStringList m_informs;
    QStringList m_errorMessages;
    QStringList m_journalMessages;
    QHash<QString, QStringList> m_states;
    QList<QStringList> m_frontRequests;
    bool m_exitLine = false;
    qint64 m_exitMs = -1;
    QList<QPair<QString, qint64>> m_clicks;
    QTime m_readingPressed;
    QString m_output;
    QString m_errors;
    QStringList m_checkMessages;
};
