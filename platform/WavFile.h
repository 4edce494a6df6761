#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The wave format of a RIFF WAVE file as stored in its "fmt " chunk.
struct WavFormat
{
    int formatTag = 1; // 1 PCM, 3 IEEE float (WAVE_FORMAT_EXTENSIBLE is resolved to one of these)
    int channels = 1;
    int sampleRate = 22050;
    int bitsPerSample = 16;

    int blockAlign() const { return channels * (bitsPerSample / 8); }
    int bytesPerSecond() const { return sampleRate * blockAlign(); }
    bool operator==(const WavFormat&) const = default;
};

// A parsed WAV file: its format and the raw bytes of its "data" chunk (whole frames only).
struct WavData
{
    WavFormat format;
    QByteArray data;
    qint64 durationMs() const;
};

// Sound ready to play: interleaved signed 16-bit samples.
struct PcmSound
{
    int sampleRate = 22050;
    int channels = 1;
    QByteArray samples;

    bool isEmpty() const { return samples.isEmpty(); }
    qint64 frameCount() const { return channels > 0 ? samples.size() / (2 * channels) : 0; }
    qint64 durationMs() const { return sampleRate > 0 ? frameCount() * 1000 / sampleRate : 0; }
};

namespace WavFile {

// Supported: PCM 8/16/24/32-bit and 32/64-bit float, 1 or 2 channels, rates 1000..384000.
// Anything else, and any broken file, gives std::nullopt with a reason in *error.
std::optional<WavData> parse(const QByteArray& bytes, QString* error = nullptr);
std::optional<WavData> read(const QString& path, QString* error = nullptr);

// Converts parsed data to 16-bit PCM for playback.
PcmSound toPcm16(const WavData& wav);
std::optional<PcmSound> readPcm(const QString& path, QString* error = nullptr);

// A canonical 44-byte-header WAV file holding the given raw data in the given format.
QByteArray build(const WavFormat& format, const QByteArray& data);
QByteArray build(const PcmSound& sound);
// Writes atomically; throws ProgramError("Unable to write to <path>").
void write(const QString& path, const WavFormat& format, const QByteArray& data);

} // namespace WavFile
