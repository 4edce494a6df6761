#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

// Whether the audio server that this process uses answers and has devices of `kind` ("sinks" for output,
// "sources" for input); a test that needs them skips otherwise.
inline bool audioServerHas(const QString& kind)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), { QStringLiteral("list"), QStringLiteral("short"), kind });
    return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0
        && !pactl.readAllStandardOutput().trimmed().isEmpty();
}

// A PulseAudio server of the test's own, set up as scripts/audio-server sets up the shared one (a null sink
// "ci_sink", its monitor, a remapped source "ci_mic"), but run as a child of the test: the test can kill it
// as a crash would and start it again at once, and nobody else's recording hears its sounds. While it exists,
// the test process and every process it starts (parecord, pactl, the program) use it through XDG_RUNTIME_DIR.
class PrivateAudioServer
{
public:
    PrivateAudioServer()
        : m_oldRuntimeDir(qgetenv("XDG_RUNTIME_DIR"))
        , m_oldClientConfig(qgetenv("PULSE_CLIENTCONFIG"))
    {
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        // A client must not start a server of its own while this one is down (libpulse would for a non-root
        // user).
        const QString clientConfig = m_runtime.filePath(QStringLiteral("client.conf"));
        QFile file(clientConfig);
        if (file.open(QIODevice::WriteOnly))
            file.write("autospawn = no\n");
        qputenv("PULSE_CLIENTCONFIG", clientConfig.toLocal8Bit());
    }

    ~PrivateAudioServer()
    {
        stop();
        restore("XDG_RUNTIME_DIR", m_oldRuntimeDir);
        restore("PULSE_CLIENTCONFIG", m_oldClientConfig);
    }

    // Starts the server and waits until it answers; false when it cannot be started (no pulseaudio here).
    bool start()
    {
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("pulseaudio"),
            { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                QStringLiteral("--system=false"), QStringLiteral("--use-pid-file=no"),
                QStringLiteral("--log-level=error"), QStringLiteral("--load=module-native-protocol-unix"),
                QStringLiteral("--load=module-null-sink sink_name=ci_sink"),
                QStringLiteral("--load=module-remap-source master=ci_sink.monitor source_name=ci_mic") });
        if (!m_server.waitForStarted(3000))
            return false;
        bool answers = false;
        for (int i = 0; i < 50 && !answers; ++i) {
            answers = pactl({ QStringLiteral("info") });
            if (!answers)
                QThread::msleep(100);
        }
        if (!answers)
            return false;
        pactl({ QStringLiteral("set-default-sink"), QStringLiteral("ci_sink") });
        pactl({ QStringLiteral("set-default-source"), QStringLiteral("ci_mic") });
        // An idle null sink delivers monitor data in bursts; a steady silent stream keeps it flowing.
        m_keepAlive.start(QStringLiteral("pacat"),
            { QStringLiteral("--playback"), QStringLiteral("--latency-msec=20"),
                QStringLiteral("/dev/zero") });
        return monitorDelivers();
    }

    // Ends the server the way a crash does (SIGKILL); its clients lose their connection.
    void kill()
    {
        if (m_server.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_server.processId()), SIGKILL);
            m_server.waitForFinished(5000);
        }
        endKeepAlive();
    }

    // Stops the server as a hung one is stopped (SIGSTOP): its clients stay connected and get no answer, and
    // new connections wait, until resume().
    void freeze() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    void stop()
    {
        endKeepAlive();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            signal(SIGCONT); // a frozen server sees its SIGTERM only once it runs
            if (!m_server.waitForFinished(5000))
                kill();
        }
    }

private:
    void signal(int number)
    {
        if (m_server.state() != QProcess::NotRunning)
            ::kill(pid_t(m_server.processId()), number);
    }

    static bool pactl(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(3000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // For a second or two after start-up the monitor delivers less than it should, so a recording would lose
    // its beginning: wait until half a second of capture brings at least 300 ms of sound.
    static bool monitorDelivers()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QProcess capture;
            capture.start(QStringLiteral("parecord"),
                { QStringLiteral("--device=ci_sink.monitor"), QStringLiteral("--rate=22050"),
                    QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                    QStringLiteral("--raw") });
            if (!capture.waitForStarted(3000))
                return false;
            QThread::msleep(500);
            capture.terminate();
            capture.waitForFinished(3000);
            if (capture.readAllStandardOutput().size() >= 22050 * 2 * 3 / 10)
                return true;
        }
        return false;
    }

    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    void endKeepAlive()
    {
        if (m_keepAlive.state() != QProcess::NotRunning) {
            m_keepAlive.terminate();
            if (!m_keepAlive.waitForFinished(3000)) {
                m_keepAlive.kill();
                m_keepAlive.waitForFinished(3000);
            }
        }
    }

    QTemporaryDir m_runtime;
    QByteArray m_oldRuntimeDir;
    QByteArray m_oldClientConfig;
    QProcess m_server;
    QProcess m_keepAlive;
};
