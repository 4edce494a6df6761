#pragma once
// What the benchmarks that run the program's own path share: the monotonic clock, a recorder of the audio
// server's null-sink monitor that times every sample, and a sound output that notes when a sound is handed
// over.

#include "platform/MessageService.h"
#include "platform/PulseSoundOutput.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace BenchProbes {

constexpr int MonitorRate = 44100;
// A sound counts as heard from the first sample above 1 % of full scale (the bell's own lead-in is < 1 ms).
constexpr int AudibleLevel = 328;

inline qint64 nowNs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline qint64 monotonicNs()
{
    return nowNs(CLOCK_MONOTONIC);
}

inline double msBetween(qint64 fromNs, qint64 toNs)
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

// The program's output, noting when each sound is handed over (firstPlayNs: the first since it was last
// reset).
class TimedOutput final : public SoundOutput
{
public:
    TimedOutput()
    {
        connect(&m_inner, &SoundOutput::started, this, &SoundOutput::started);
        connect(&m_inner, &SoundOutput::finished, this, &SoundOutput::finished);
    }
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

// "name: <ms from fromNs to atNs>", or nan when it never came.
inline void printFigure(const char* name, std::optional<qint64> atNs, qint64 fromNs)
{
    if (atNs)
        std::printf("%s: %.2f\n", name, msBetween(fromNs, *atNs));
    else
        std::printf("%s: nan\n", name);
}

} // namespace BenchProbes
