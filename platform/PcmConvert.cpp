/*
 * Converts interleaved samples between wave formats by way of 16-bit values. framesIn decodes the
 * source through WavFile::toPcm16 and maps its channels to the target's count, resample changes
 * the rate, and putSample encodes each value in the target's sample type. Equal formats skip all
 * of this and only lose a trailing partial frame.
 */
#include "platform/PcmConvert.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int FormatFloat = 3;

// Frames of the source as values in the 16-bit range, in the target's channel layout.
std::vector<double> framesIn(const QByteArray& data, const WavFormat& from, int channels)
{
    // Only whole frames reach toPcm16: with blockAlign 4, 10 bytes are cut to 8.
    const PcmSound pcm
        = WavFile::toPcm16(WavData { from, data.left(data.size() - data.size() % from.blockAlign()) });
    const auto* samples = reinterpret_cast<const char*>(pcm.samples.constData());
    const qint64 frames = pcm.frameCount();
    const auto sampleAt = [&](qint64 frame, int channel) {
        // Byte offset of one 16-bit sample: in stereo, frame 3, channel 1 starts at (3*2+1)*2 =
        // 14.
        return double(qFromLittleEndian<qint16>(samples + (frame * pcm.channels + channel) * 2));
    };
    std::vector<double> out(size_t(frames * channels));
    for (qint64 f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            double v;
            // Same count copies channel for channel; a mono source fills every target channel;
            // otherwise the first two source channels are averaged into each target channel.
            if (pcm.channels == channels)
                v = sampleAt(f, c);
            else if (pcm.channels == 1)
                v = sampleAt(f, 0);
            else
                v = (sampleAt(f, 0) + sampleAt(f, 1)) / 2;
            out[size_t(f * channels + c)] = v;
        }
    }
    return out;
}

std::vector<double> resample(const std::vector<double>& in, int channels, int fromRate, int toRate)
{
    if (fromRate == toRate || in.empty())
        return in;
    const qint64 inFrames = qint64(in.size()) / channels;
    // Integer division drops a partial output frame: 44100 frames at 44100 Hz become 16000 frames
    // at 16000 Hz.
    const qint64 outFrames = inFrames * toRate / fromRate;
    std::vector<double> out(size_t(outFrames * channels));
    for (qint64 f = 0; f < outFrames; ++f) {
        const double pos = double(f) * fromRate / toRate;
        const qint64 i = qint64(pos);
        const double frac = pos - double(i);
        // Clamped so the last output frames interpolate against the final input frame instead of
        // reading past it.
        const qint64 next = std::min(i + 1, inFrames - 1);
        for (int c = 0; c < channels; ++c) {
            const double a = in[size_t(i * channels + c)];
            const double b = in[size_t(next * channels + c)];
            out[size_t(f * channels + c)] = a + (b - a) * frac;
        }
    }
    return out;
}

void putSample(char* p, double v, const WavFormat& to)
{
    // Float targets take values scaled to -1..1, so -32768 maps to -1.0.
    const double unit = std::clamp(v / 32768.0, -1.0, 1.0);
    if (to.formatTag == FormatFloat) {
        if (to.bitsPerSample == 32)
            qToLittleEndian<float>(float(unit), p);
        else
            qToLittleEndian<double>(unit, p);
        return;
    }
    switch (to.bitsPerSample) {
    case 8:
        *p = char(std::clamp<long>(std::lround(v / 256.0) + 128, 0, 255));
        break;
    case 16:
        qToLittleEndian<qint16>(qint16(std::clamp<long>(std::lround(v), -32768, 32767)), p);
        break;
    case 24: {
        // 24-bit scales by 256: 32767 becomes 8388352, written low byte first.
        const qint32 s = qint32(std::clamp<long>(std::lround(v * 256.0), -8388608, 8388607));
        p[0] = char(s & 0xFF);
        p[1] = char((s >> 8) & 0xFF);
        p[2] = char((s >> 16) & 0xFF);
        break;
    }
    // Any other integer width is written as 32-bit, scaled by 65536.
    default:
        qToLittleEndian<qint32>(
            qint32(std::clamp<double>(std::round(v * 65536.0), -2147483648.0, 2147483647.0)), p);
        break;
    }
}

} // namespace

namespace PcmConvert {

QByteArray convert(const QByteArray& data, const WavFormat& from, const WavFormat& to)
{
    if (from == to)
        return data.left(data.size() - data.size() % from.blockAlign());
    const std::vector<double> frames
        = resample(framesIn(data, from, to.channels), to.channels, from.sampleRate, to.sampleRate);
    const int bytesPerSample = to.bitsPerSample / 8;
    QByteArray out(qsizetype(frames.size()) * bytesPerSample, Qt::Uninitialized);
    for (size_t i = 0; i < frames.size(); ++i)
        putSample(out.data() + i * bytesPerSample, frames[i], to);
    return out;
}

} // namespace PcmConvert
