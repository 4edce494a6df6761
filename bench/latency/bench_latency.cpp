// One minute boundary on the program's own path: the main window and the countdown screen with the real
// clock, sound output and speech, slot 1 starting at the next whole minute, Start pressed. Prints for that
// boundary:
//   pass_delay_ms    boundary -> the minute pass hands its first Announcement to the queue
//   play_call_ms     boundary -> the cue's sound handed to the sound output
//   first_sample_ms  boundary -> the cue's first audible sample on the audio server's null-sink monitor
// bench/run starts it under libfaketime (FAKETIME=+X, FAKETIME_DONT_FAKE_MONOTONIC=1) so that the boundary
// comes a few seconds after launch; without it, it waits for the next minute of the real clock.
#include "app/AppServices.h"
#include "app/ProgramWindows.h"
#include "engine/AnnouncementQueue.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/MessageService.h"
#include "platform/PulseSoundOutput.h"
#include "timetable/TimetablePanel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int MonitorRate = 44100;
// The cue counts as heard from the first sample above 1 % of full scale (the bell's own lead-in is < 1 ms).
constexpr int AudibleLevel = 328;
// How long after the boundary the monitor is recorded: the bell lasts 2.2 s.
constexpr qint64 RecordAfterBoundaryMs = 2500;

qint64 nowNs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 monotonicNs()
{
    return nowNs(CLOCK_MONOTONIC);
}

// Wall clock (faked by libfaketime) minus the monotonic clock (not faked), from the closest of a few pairs.
qint64 wallMinusMonotonicNs()
{
    qint64 best = 0;
    qint64 bestGap = std::numeric_limits<qint64>::max();
    for (int i = 0; i < 5; ++i) {
        const qint64 before = monotonicNs();
        const qint64 wall = nowNs(CLOCK_REALTIME);
        const qint64 after = monotonicNs();
        if (after - before < bestGap) {
            bestGap = after - before;
            best = wall - (before + after) / 2;
        }
    }
    return best;
}

double msBetween(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

// Records the null sink's monitor with parec and times every sample on the monotonic clock. Each read tells
// when its last sample had surely arrived; the earliest such bound around a moment gives that moment's
// timing.
class MonitorCapture
{
public:
    ~MonitorCapture() { stop(); }

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string rate = "--rate=" + std::to_string(MonitorRate);
        const char* argv[] = { "parec", "--device=ci_sink.monitor", "--raw", rate.c_str(), "--channels=1",
            "--format=s16le", "--latency-msec=5", nullptr };
        // The recorder keeps the real clock.
        std::vector<char*> env;
        for (char** e = environ; *e; ++e)
            if (strncmp(*e, "LD_PRELOAD=", 11) != 0 && strncmp(*e, "FAKETIME", 8) != 0)
                env.push_back(*e);
        env.push_back(nullptr);
        const int rc = posix_spawnp(&m_pid, "parec", &actions, nullptr, const_cast<char**>(argv), env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            m_pid = -1;
            return false;
        }
        m_fd = fds[0];
        m_reader = std::thread([this] { readLoop(); });
        return true;
    }

    void stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        if (m_reader.joinable())
            m_reader.join();
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

    // The monotonic time at which the first sample louder than `level`, at or after `fromNs`, reached the
    // monitor; none when nothing that loud arrived.
    std::optional<qint64> firstAudibleNs(qint64 fromNs, int level) const
    {
        const auto* samples = reinterpret_cast<const qint16*>(m_bytes.data());
        const qint64 count = qint64(m_bytes.size() / 2);
        const std::optional<qint64> base = baseNs(fromNs);
        if (!base)
            return std::nullopt;
        for (qint64 i = std::max<qint64>(0, (fromNs - *base) * MonitorRate / 1'000'000'000); i < count; ++i) {
            if (std::abs(int(samples[i])) >= level)
                return timeOfSample(i, *base);
        }
        return std::nullopt;
    }

private:
    struct Read
    {
        qint64 arrivedNs;
        qint64 framesSoFar;
    };

    void readLoop()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            const qint64 arrived = monotonicNs();
            m_bytes.insert(m_bytes.end(), buffer, buffer + n);
            m_reads.push_back({ arrived, qint64(m_bytes.size() / 2) });
        }
    }

    static qint64 timeOfSample(qint64 index, qint64 baseNs)
    {
        return baseNs + index * 1'000'000'000 / MonitorRate;
    }

    // The time of sample 0 as the reads from a second before `fromNs` to three after bound it (local, so that
    // a gap elsewhere in the stream does not shift it).
    std::optional<qint64> baseNs(qint64 fromNs) const
    {
        std::optional<qint64> best;
        for (const Read& read : m_reads) {
            if (read.arrivedNs < fromNs - 1'000'000'000 || read.arrivedNs > fromNs + 3'000'000'000)
                continue;
            const qint64 base = read.arrivedNs - read.framesSoFar * 1'000'000'000 / MonitorRate;
            if (!best || base < *best)
                best = base;
        }
        return best;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::thread m_reader;
    std::vector<char> m_bytes;
    std::vector<Read> m_reads;
};

// The program's output, noting when each sound is handed over.
class TimedOutput final : public SoundOutput
{
public:
    TimedOutput() { connect(&m_inner, &SoundOutput::finished, this, &SoundOutput::finished); }
    void play(const PcmSound& sound) override
    {
        if (!firstPlayNs)
            firstPlayNs = monotonicNs();
        m_inner.play(sound);
    }
    void stop() override { m_inner.stop(); }
    bool isPlaying() const override { return m_inner.isPlaying(); }

    std::optional<qint64> firstPlayNs;

private:
    PulseSoundOutput m_inner;
};

class StderrMessages final : public MessageService
{
public:
    void inform(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void error(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

void printFigure(const char* name, std::optional<qint64> atNs, qint64 boundaryNs)
{
    if (atNs)
        std::printf("%s: %.2f\n", name, msBetween(boundaryNs, *atNs));
    else
        std::printf("%s: nan\n", name);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    // A program folder of its own, with the supplied sounds.
    QTemporaryDir folder;
    const QDir bin(QStringLiteral(LZ_BIN_DIR));
    for (const QString& name : bin.entryList({ QStringLiteral("*.wav") }, QDir::Files))
        QFile::link(bin.filePath(name), folder.filePath(name));

    // Recording from the start: a new monitor stream needs a moment before it captures.
    MonitorCapture capture;
    if (!capture.start()) {
        std::fprintf(stderr, "bench_latency: cannot start parec\n");
        return 1;
    }

    const SystemClock clock;
    StderrMessages messages;
    TimedOutput output;
    EspeakSpeech speech;
    const AppServices services { folder.path(), &clock, &messages, &output, &speech };
    ProgramWindows windows(app, services);
    TForm1& form1 = windows.form1;
    form1.show();

    // The next minute boundary that leaves Start's first tick time to come before it.
    const qint64 wallOffset = wallMinusMonotonicNs();
    constexpr qint64 MinuteNs = 60'000'000'000;
    const qint64 wallNow = monotonicNs() + wallOffset;
    qint64 boundaryWall = (wallNow / MinuteNs + 1) * MinuteNs;
    if (boundaryWall - wallNow < 1'500'000'000)
        boundaryWall += MinuteNs;
    const qint64 boundaryNs = boundaryWall - wallOffset;
    const QTime due = QDateTime::fromMSecsSinceEpoch(boundaryWall / 1'000'000).time();

    TimetablePanel* panel = form1.Panel1;
    panel->ComboBox11->setEditText(QStringLiteral("%1").arg(due.hour(), 2, 10, QLatin1Char('0')));
    panel->ComboBox12->setEditText(QStringLiteral("%1").arg(due.minute(), 2, 10, QLatin1Char('0')));
    panel->ComboBox13->setEditText(QStringLiteral("60"));
    form1.Button1->click();

    std::optional<qint64> passNs;
    QObject::connect(&form1.queue(), &AnnouncementQueue::itemStarted, &app, [&] {
        if (!passNs)
            passNs = monotonicNs();
    });

    const qint64 untilEndMs = (boundaryNs - monotonicNs()) / 1'000'000 + RecordAfterBoundaryMs;
    // exit(), not quit(): the main window refuses to close during a run.
    QTimer::singleShot(untilEndMs, &app, [&app] { app.exit(0); });
    app.exec();

    capture.stop();
    printFigure("pass_delay_ms", passNs, boundaryNs);
    printFigure("play_call_ms", output.firstPlayNs, boundaryNs);
    printFigure(
        "first_sample_ms", capture.firstAudibleNs(boundaryNs - 500'000'000, AudibleLevel), boundaryNs);
    return 0;
}
