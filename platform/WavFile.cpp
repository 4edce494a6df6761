/*
 * Reads, checks, converts and writes RIFF WAVE sound. read() checks the path and its size, pulls
 * the bytes through TextFile::readAtMost and hands them to parse(). parse() walks the chunks for
 * the first "fmt " and the first "data" chunk and keeps only whole frames of the data. readPcm()
 * then runs toPcm16(), which turns each supported sample format into interleaved signed 16-bit
 * samples for playback. build() goes the other way, putting a fixed 44-byte header in front of raw
 * data, and write() stores that through TextFile::writeBytes, so a failed write throws as it does
 * for text files.
 */
#include "platform/WavFile.h"

#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int FormatPcm = 1;
constexpr int FormatFloat = 3;
constexpr int FormatExtensible = 0xFFFE;
// The limit applies twice in read(): once to the size the file system reports, and again to the
// bytes actually read.
constexpr qint64 MaxWavFileSize = 256 * 1024 * 1024;
constexpr int MinSampleRate = 1000;
constexpr int MaxSampleRate = 384000;
// 12 bytes of RIFF header, 8 + 16 for the "fmt " chunk and 8 for the "data" chunk header: 12 + 24
// + 8 = 44.
constexpr int CanonicalHeaderSize = 44;

// The 12 bytes that follow the format tag in the subformat GUID of every standard WAVE_FORMAT_EXTENSIBLE
// subtype (xxxxxxxx-0000-0010-8000-00AA00389B71).
constexpr unsigned char ExtensibleGuidTail[12]
    = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };

// Both readers take bytes least significant first and do no bounds check; each caller first makes
// sure that 2 or 4 bytes remain.
quint16 u16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 u32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Lets every failure path take a null error pointer.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A chunk id is four printable ASCII bytes. It is used only to decide whether a pad byte is
// missing, and the caller checks that four bytes remain.
bool isChunkId(const char* p)
{
    return std::all_of(p, p + 4, [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// `size` is what the input really holds of the chunk, which can be less than the chunk declares.
// Offsets 8 to 13 (byte rate and block align) are not read: WavFormat derives both from channels
// and bits.
std::optional<WavFormat> parseFormatChunk(const char* body, qint64 size, QString* error)
{
    if (size < 16) {
        setError(error, QStringLiteral("声音格式信息不完整"));
        return std::nullopt;
    }
    WavFormat format;
    format.formatTag = u16(body);
    format.channels = u16(body + 2);
    // Clamped so that a huge unsigned rate becomes a large positive int, which the range check
    // refuses, instead of wrapping to a negative value.
    format.sampleRate = int(std::min<quint32>(u32(body + 4), std::numeric_limits<int>::max()));
    format.bitsPerSample = u16(body + 14);

    if (format.formatTag == FormatExtensible) {
        // An extensible chunk needs 40 bytes, and its extension size at offset 16 must cover at
        // least 22 bytes. The subformat GUID sits at offset 24 and begins with the real format
        // tag.
        if (size < 40 || u16(body + 16) < 22) {
            setError(error, QStringLiteral("声音格式信息不完整"));
            return std::nullopt;
        }
        const char* guid = body + 24;
        if (std::memcmp(guid + 4, ExtensibleGuidTail, sizeof ExtensibleGuidTail) != 0) {
            setError(error, QStringLiteral("不支持的声音格式"));
            return std::nullopt;
        }
        // Clamping keeps any tag above 0xFFFF outside the supported set, so the check below
        // refuses it.
        format.formatTag = int(std::min<quint32>(u32(guid), 0xFFFF));
    }

    // Only these depths are accepted, so every accepted format has at least one byte per sample.
    // Example: 12-bit PCM is refused.
    const bool pcm = format.formatTag == FormatPcm
        && (format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24
            || format.bitsPerSample == 32);
    const bool floating
        = format.formatTag == FormatFloat && (format.bitsPerSample == 32 || format.bitsPerSample == 64);
    if (!pcm && !floating) {
        setError(error, QStringLiteral("不支持的声音格式"));
        return std::nullopt;
    }
    if (format.channels < 1 || format.channels > 2) {
        setError(error, QStringLiteral("不支持的声道数"));
        return std::nullopt;
    }
    if (format.sampleRate < MinSampleRate || format.sampleRate > MaxSampleRate) {
        setError(error, QStringLiteral("不支持的采样率"));
        return std::nullopt;
    }
    return format;
}

// One sample of any supported format as a signed 16-bit value. Integer samples keep their top 16 bits; float
// samples are clipped to [-1, 1].
qint16 sampleToPcm16(const char* p, const WavFormat& format)
{
    if (format.formatTag == FormatFloat) {
        const double v
            = format.bitsPerSample == 32 ? double(qFromLittleEndian<float>(p)) : qFromLittleEndian<double>(p);
        // NaN passes through std::clamp unchanged, so it becomes silence here instead.
        if (std::isnan(v))
            return 0;
        // Example: 0.5 gives lround(16383.5) = 16384; -1.0 gives -32767, so -32768 never comes out
        // of a float sample.
        return qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    switch (format.bitsPerSample) {
    case 8:
        // 8-bit samples are unsigned with 128 as silence: 0 gives -32768 and 255 gives 127 * 256 =
        // 32512.
        return qint16((int(static_cast<unsigned char>(p[0])) - 128) * 256);
    case 16:
        return qFromLittleEndian<qint16>(p);
    case 24:
        // Little-endian 24-bit: skipping the lowest byte leaves the top 16 bits at p + 1.
        return qFromLittleEndian<qint16>(p + 1);
    default:
        // 32-bit integer: the top two bytes are at p + 2.
        return qFromLittleEndian<qint16>(p + 2);
    }
}

} // namespace

// Truncates to whole milliseconds. Example: 22050 Hz mono 16-bit is 44100 bytes per second, so
// 66150 bytes give 1500 ms.
qint64 WavData::durationMs() const
{
    const int bytesPerSecond = format.bytesPerSecond();
    return bytesPerSecond > 0 ? data.size() * 1000 / bytesPerSecond : 0;
}

namespace WavFile {

std::optional<WavData> parse(const QByteArray& bytes, QString* error)
{
    const char* base = bytes.constData();
    const qint64 size = bytes.size();
    // At least 12 bytes are needed to hold "RIFF", the size field and "WAVE".
    if (size < 12 || std::memcmp(base, "RIFF", 4) != 0 || std::memcmp(base + 8, "WAVE", 4) != 0) {
        setError(error, QStringLiteral("不是WAV声音文件"));
        return std::nullopt;
    }

    // The RIFF size is not trusted: the chunks are walked to the real end of the bytes.
    std::optional<WavFormat> format;
    const char* dataBody = nullptr;
    qint64 dataSize = 0;
    qint64 pos = 12;
    // The loop stops once both chunks are found, in either order, or once fewer than 8 bytes
    // remain for a chunk header.
    while (pos + 8 <= size && (!format || !dataBody)) {
        const char* header = base + pos;
        // Held as qint64 so that pos + chunkSize cannot overflow; a position past the end simply
        // ends the loop.
        const qint64 chunkSize = u32(header + 4);
        const qint64 bodyPos = pos + 8;
        // A truncated data chunk keeps whatever bytes are present.
        const qint64 available = std::min(chunkSize, size - bodyPos);
        // Only the first of each chunk counts; later "fmt " or "data" chunks are skipped like any
        // other chunk.
        if (!format && std::memcmp(header, "fmt ", 4) == 0) {
            format = parseFormatChunk(base + bodyPos, available, error);
            if (!format)
                return std::nullopt;
        } else if (!dataBody && std::memcmp(header, "data", 4) == 0) {
            dataBody = base + bodyPos;
            dataSize = available;
        }
        pos = bodyPos + chunkSize;
        // Chunks are padded to even sizes, but some writers forget the pad byte: skip it unless only the
        // unpadded position starts a chunk.
        const auto chunkIdAt = [&](qint64 at) { return at + 4 <= size && isChunkId(base + at); };
        // Example: an odd chunk of size 3 at pos 12 gives pos 23. pos stays at 23 only if a chunk
        // id starts there and none starts at 24; otherwise it moves on to 24.
        if ((chunkSize & 1) && !(chunkIdAt(pos) && !chunkIdAt(pos + 1)))
            ++pos;
    }

    if (!format) {
        setError(error, QStringLiteral("缺少声音格式信息"));
        return std::nullopt;
    }
    // Never zero, since parseFormatChunk accepted at least one channel and at least 8 bits per
    // sample.
    const qint64 frameSize = format->blockAlign();
    // A missing data chunk and one shorter than a frame both fail the same way. Example: stereo
    // 16-bit frames are 4 bytes, so 10 data bytes keep 2 frames (8 bytes).
    const qint64 wholeFrames = dataBody ? dataSize / frameSize : 0;
    if (wholeFrames == 0) {
        setError(error, QStringLiteral("没有声音数据"));
        return std::nullopt;
    }
    // Copies the frames out, so the result does not depend on `bytes`.
    return WavData { *format, QByteArray(dataBody, wholeFrames * frameSize) };
}

std::optional<WavData> read(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        setError(error, QStringLiteral("这是一个文件夹，不是声音文件"));
        return std::nullopt;
    }
    // A first check on the reported size, before any bytes are allocated.
    if (info.size() > MaxWavFileSize) {
        setError(error, QStringLiteral("声音文件太大"));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法打开声音文件"));
        return std::nullopt;
    }
    // The size is checked again on the bytes themselves, in case the file grew after the check above.
    const auto bytes = TextFile::readAtMost(file, MaxWavFileSize);
    if (!bytes) {
        setError(error, QStringLiteral("声音文件太大"));
        return std::nullopt;
    }
    return parse(*bytes, error);
}

PcmSound toPcm16(const WavData& wav)
{
    PcmSound sound;
    sound.sampleRate = wav.format.sampleRate;
    sound.channels = wav.format.channels;
    // parse() guarantees at least one byte per sample. For WavData made some other way, a zero
    // value returns the rate and channels with no samples.
    const int bytesPerSample = wav.format.bitsPerSample / 8;
    if (bytesPerSample <= 0)
        return sound;
    // 16-bit PCM is already in the target layout: it is copied as is, cut to an even length.
    if (wav.format.formatTag == FormatPcm && bytesPerSample == 2) {
        sound.samples = wav.data.left(wav.data.size() & ~qsizetype(1));
        return sound;
    }
    // Samples are converted in stored order, so channel interleaving is kept. Example: 600 bytes
    // of 24-bit audio are 200 samples, which become 400 bytes.
    const qsizetype count = wav.data.size() / bytesPerSample;
    sound.samples.resize(count * 2);
    const char* in = wav.data.constData();
    char* out = sound.samples.data();
    for (qsizetype i = 0; i < count; ++i)
        qToLittleEndian<qint16>(sampleToPcm16(in + i * bytesPerSample, wav.format), out + i * 2);
    return sound;
}

std::optional<PcmSound> readPcm(const QString& path, QString* error)
{
    const auto wav = read(path, error);
    if (!wav)
        return std::nullopt;
    return toPcm16(*wav);
}

// The fmt chunk is always the 16-byte plain form, so the format tag must already be 1 or 3.
QByteArray build(const WavFormat& format, const QByteArray& data)
{
    const quint32 dataSize = quint32(data.size());
    // RIFF chunks are even-sized: odd data gets one zero byte after it. The data size does not
    // count that byte, but the RIFF size does.
    const quint32 pad = dataSize & 1;
    QByteArray out(CanonicalHeaderSize, Qt::Uninitialized);
    char* p = out.data();
    std::memcpy(p, "RIFF", 4);
    // Example: 1001 data bytes give 36 + 1001 + 1 = 1038.
    qToLittleEndian<quint32>(CanonicalHeaderSize - 8 + dataSize + pad, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(quint16(format.formatTag), p + 20);
    qToLittleEndian<quint16>(quint16(format.channels), p + 22);
    qToLittleEndian<quint32>(quint32(format.sampleRate), p + 24);
    // Byte rate and block align are derived from the format, not stored separately.
    qToLittleEndian<quint32>(quint32(format.bytesPerSecond()), p + 28);
    qToLittleEndian<quint16>(quint16(format.blockAlign()), p + 32);
    qToLittleEndian<quint16>(quint16(format.bitsPerSample), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataSize, p + 40);
    out.append(data);
    if (pad)
        out.append('\0');
    return out;
}

// PcmSound samples are always 16-bit signed PCM, so the format is fixed apart from rate and
// channels.
QByteArray build(const PcmSound& sound)
{
    WavFormat format;
    format.formatTag = FormatPcm;
    format.channels = sound.channels;
    format.sampleRate = sound.sampleRate;
    format.bitsPerSample = 16;
    return build(format, sound.samples);
}

void write(const QString& path, const WavFormat& format, const QByteArray& data)
{
    TextFile::writeBytes(path, build(format, data));
}

} // namespace WavFile
