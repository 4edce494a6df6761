#pragma once

#include "platform/WavFile.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <vector>

// Records what the test audio server's null sink plays (its monitor), for tests that check what was heard.
class MonitorRecording {
public:
    static bool serverAvailable()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("info") });
        return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    bool start()
    {
        m_path = m_dir.filePath(QStringLiteral("monitor.wav"));
        m_process.start(QStringLiteral("parecord"),
                        { QStringLiteral("--device=ci_sink.monitor"), QStringLiteral("--rate=22050"),
                          QStringLiteral("--channels=1"), QStringLiteral("--format=s16le"),
                          QStringLiteral("--file-format=wav"), m_path });
        if (!m_process.waitForStarted(3000))
            return false;
        QThread::msleep(300); // the stream needs a moment before it captures
        return true;
    }

    // Ends the recording and returns what was heard.
    PcmSound stop()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
        return WavFile::readPcm(m_path).value_or(PcmSound {});
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_path;
};

namespace SoundMeasure {

// RMS per window of windowMs, mono 16-bit.
inline std::vector<double> envelope(const PcmSound& sound, int windowMs = 20)
{
    std::vector<double> result;
    const auto* s = reinterpret_cast<const qint16*>(sound.samples.constData());
    const qint64 frames = sound.frameCount();
    const qint64 window = qMax<qint64>(1, sound.sampleRate * windowMs / 1000);
    for (qint64 start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (qint64 i = start; i < start + window; ++i) {
            const double v = s[i * sound.channels] / 32768.0;
            sum += v * v;
        }
        result.push_back(std::sqrt(sum / window));
    }
    return result;
}

inline PcmSound concatenate(const PcmSound& a, const PcmSound& b)
{
    PcmSound joined = a;
    joined.samples += b.samples;
    return joined;
}

// Seconds of sound louder than the threshold, from the first loud window to the last.
inline double audibleSeconds(const std::vector<double>& env, double threshold = 0.01, int windowMs = 20)
{
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < qsizetype(env.size()); ++i) {
        if (env[i] > threshold) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    return first < 0 ? 0.0 : (last - first + 1) * windowMs / 1000.0;
}

// The best Pearson correlation of `reference` against `recording` over every offset where it fits.
inline double bestCorrelation(const std::vector<double>& recording, const std::vector<double>& reference)
{
    const qsizetype n = qsizetype(reference.size());
    if (n == 0 || qsizetype(recording.size()) < n)
        return 0.0;
    double refMean = 0;
    for (double v : reference)
        refMean += v;
    refMean /= n;
    double refVar = 0;
    for (double v : reference)
        refVar += (v - refMean) * (v - refMean);
    double best = -1.0;
    for (qsizetype lag = 0; lag + n <= qsizetype(recording.size()); ++lag) {
        double mean = 0;
        for (qsizetype i = 0; i < n; ++i)
            mean += recording[lag + i];
        mean /= n;
        double cov = 0, var = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const double d = recording[lag + i] - mean;
            cov += d * (reference[i] - refMean);
            var += d * d;
        }
        if (var > 0 && refVar > 0)
            best = std::max(best, cov / std::sqrt(var * refVar));
    }
    return best;
}

} // namespace SoundMeasure
