#pragma once

#include "platform/WavFile.h"

#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <vector>

// Records what the test audio server's null sink plays (its monitor), for tests that check what was heard.
class MonitorRecording
{
public:
    static bool serverAvailable()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), { QStringLiteral("info") });
        return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit
            && pactl.exitCode() == 0;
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
        m_startedAt = QDateTime::currentDateTime();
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

    // About when the first sample was taken (the stream loses a few hundred milliseconds at its start).
    QDateTime startedAt() const { return m_startedAt; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_path;
    QDateTime m_startedAt;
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

// The median pitch in Hz of the loud parts of a mono 16-bit sound (autocorrelation per 40 ms window, 70-400
// Hz); 0 when nothing in it is voiced. Tells voices apart that speak the same text in the same rhythm.
inline double medianPitch(const PcmSound& sound)
{
    const auto* s = reinterpret_cast<const qint16*>(sound.samples.constData());
    const qint64 frames = sound.frameCount();
    const int window = sound.sampleRate * 40 / 1000;
    const int minLag = sound.sampleRate / 400;
    const int maxLag = sound.sampleRate / 70;
    auto at = [&](qint64 i) { return double(s[i * sound.channels]); };
    std::vector<double> pitches;
    for (qint64 start = 0; start + window + maxLag <= frames; start += window) {
        double energy = 0;
        for (qint64 i = start; i < start + window; ++i)
            energy += at(i) * at(i);
        if (std::sqrt(energy / window) / 32768.0 < 0.03)
            continue;
        double best = 0;
        int bestLag = 0;
        for (int lag = minLag; lag <= maxLag; ++lag) {
            double product = 0, lagged = 0;
            for (qint64 i = start; i < start + window; ++i) {
                product += at(i) * at(i + lag);
                lagged += at(i + lag) * at(i + lag);
            }
            const double r = product / std::sqrt(energy * lagged + 1);
            if (r > best) {
                best = r;
                bestLag = lag;
            }
        }
        if (best > 0.5)
            pitches.push_back(double(sound.sampleRate) / bestLag);
    }
    if (pitches.empty())
        return 0;
    std::nth_element(pitches.begin(), pitches.begin() + qsizetype(pitches.size()) / 2, pitches.end());
    return pitches[pitches.size() / 2];
}

// A sound that a recording may hold, under the name a test expects to hear.
struct Reference
{
    QString name;
    PcmSound sound;
};

// One sound found in a recording: the reference it matches ("?" when none does), where it begins, how well it
// fits.
struct HeardSound
{
    QString name;
    double onsetSeconds = 0;
    double correlation = 0;
};

// Takes a recording apart into the sounds it holds, one after another: at each new onset the reference whose
// energy envelope fits best (Pearson correlation at least minCorrelation, the reference's own onset within
// 200 ms of it) is heard; references that fit about equally well (the same text in another voice) are told
// apart by pitch. A sound that matches no reference is heard as "?" and skipped up to the next pause.
inline QList<HeardSound> identify(
    const PcmSound& recording, const QList<Reference>& references, double minCorrelation = 0.8)
{
    constexpr int WindowMs = 20;
    constexpr double Loud = 0.01;
    constexpr qsizetype Slack = 200 / WindowMs;
    struct Prepared
    {
        std::vector<double> env;
        qsizetype onset = 0, last = 0;
        double pitch = 0;
    };
    auto firstLoud = [](const std::vector<double>& env, qsizetype from) {
        for (qsizetype i = std::max<qsizetype>(from, 0); i < qsizetype(env.size()); ++i)
            if (env[i] > Loud)
                return i;
        return qsizetype(-1);
    };
    auto correlationAt
        = [](const std::vector<double>& heard, qsizetype start, const std::vector<double>& ref) {
              const qsizetype n = qsizetype(ref.size());
              double mh = 0, mr = 0;
              for (qsizetype i = 0; i < n; ++i) {
                  mh += start + i < qsizetype(heard.size()) ? heard[start + i] : 0.0;
                  mr += ref[i];
              }
              mh /= n;
              mr /= n;
              double cov = 0, vh = 0, vr = 0;
              for (qsizetype i = 0; i < n; ++i) {
                  const double h = (start + i < qsizetype(heard.size()) ? heard[start + i] : 0.0) - mh;
                  const double r = ref[i] - mr;
                  cov += h * r;
                  vh += h * h;
                  vr += r * r;
              }
              return vh > 0 && vr > 0 ? cov / std::sqrt(vh * vr) : 0.0;
          };
    auto slice = [&](qsizetype startWindow, qsizetype windows) {
        PcmSound part = recording;
        const qsizetype bytesPerWindow
            = qsizetype(recording.sampleRate) * WindowMs / 1000 * recording.channels * 2;
        part.samples = recording.samples.mid(startWindow * bytesPerWindow, windows * bytesPerWindow);
        return part;
    };

    std::vector<Prepared> prepared;
    for (const Reference& ref : references) {
        Prepared p;
        p.env = envelope(ref.sound, WindowMs);
        p.onset = std::max<qsizetype>(firstLoud(p.env, 0), 0);
        p.last = p.onset;
        for (qsizetype i = 0; i < qsizetype(p.env.size()); ++i)
            if (p.env[i] > Loud)
                p.last = i;
        p.pitch = medianPitch(ref.sound);
        prepared.push_back(std::move(p));
    }

    const std::vector<double> heard = envelope(recording, WindowMs);
    QList<HeardSound> result;
    qsizetype cursor = 0;
    for (qsizetype onset = firstLoud(heard, cursor); onset >= 0; onset = firstLoud(heard, cursor)) {
        struct Fit
        {
            qsizetype ref = -1, start = 0;
            double correlation = -1;
        };
        std::vector<Fit> fits;
        for (qsizetype r = 0; r < qsizetype(prepared.size()); ++r) {
            Fit fit { r, 0, -1 };
            for (qsizetype start = onset - prepared[r].onset - Slack;
                 start <= onset - prepared[r].onset + Slack; ++start) {
                if (start < 0)
                    continue;
                const double c = correlationAt(heard, start, prepared[r].env);
                if (c > fit.correlation)
                    fit = { r, start, c };
            }
            if (fit.correlation >= minCorrelation)
                fits.push_back(fit);
        }
        if (fits.empty()) {
            result.append({ QStringLiteral("?"), onset * WindowMs / 1000.0, 0 });
            // Skip to the next pause of at least 300 ms.
            qsizetype quietSince = onset;
            cursor = onset;
            while (cursor < qsizetype(heard.size()) && cursor - quietSince < 300 / WindowMs) {
                if (heard[cursor] > Loud)
                    quietSince = cursor;
                ++cursor;
            }
            continue;
        }
        // The same text in two voices fits about equally: an octave apart in pitch costs a whole point.
        auto score = [&](const Fit& fit) {
            const Prepared& p = prepared[fit.ref];
            const double heardPitch = medianPitch(slice(fit.start, qsizetype(p.env.size())));
            const double pitchTerm
                = p.pitch > 0 && heardPitch > 0 ? std::abs(std::log2(heardPitch / p.pitch)) : 0.0;
            return fit.correlation - pitchTerm;
        };
        std::vector<double> scores;
        for (const Fit& fit : fits)
            scores.push_back(score(fit));
        const auto best = std::distance(scores.begin(), std::max_element(scores.begin(), scores.end()));
        const Fit& chosen = fits[best];
        const Prepared& p = prepared[chosen.ref];
        result.append({ references[chosen.ref].name, (chosen.start + p.onset) * WindowMs / 1000.0,
            chosen.correlation });
        // One window more: the recording's windows need not fall in phase with the reference's.
        cursor = chosen.start + p.last + 2;
    }
    return result;
}

} // namespace SoundMeasure
