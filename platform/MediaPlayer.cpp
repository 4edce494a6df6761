#include "platform/MediaPlayer.h"

#include "platform/PcmConvert.h"
#include "platform/ProgramError.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QFileInfo>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int FormatPcm = 1;
constexpr int FormatFloat = 3;
// A play that makes no progress for this long past its length (server gone) is ended.
constexpr int WatchdogSlackMs = 5000;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The Qt sample format closest to a wave format; 24-bit and 64-bit float have none and are captured as
// 16-bit.
QAudioFormat audioFormatFor(const WavFormat& wav)
{
    QAudioFormat format;
    format.setSampleRate(wav.sampleRate);
    format.setChannelCount(wav.channels);
    if (wav.formatTag == FormatFloat && wav.bitsPerSample == 32)
        format.setSampleFormat(QAudioFormat::Float);
    else if (wav.formatTag == FormatPcm && wav.bitsPerSample == 8)
        format.setSampleFormat(QAudioFormat::UInt8);
    else if (wav.formatTag == FormatPcm && wav.bitsPerSample == 32)
        format.setSampleFormat(QAudioFormat::Int32);
    else
        format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

WavFormat wavFormatOf(const QAudioFormat& format)
{
    WavFormat wav;
    wav.sampleRate = format.sampleRate();
    wav.channels = format.channelCount();
    wav.formatTag = format.sampleFormat() == QAudioFormat::Float ? FormatFloat : FormatPcm;
    wav.bitsPerSample = format.bytesPerSample() * 8;
    return wav;
}

qint64 bytesToMs(qint64 bytes, const WavFormat& format)
{
    const int perSecond = format.bytesPerSecond();
    return perSecond > 0 ? bytes * 1000 / perSecond : 0;
}

} // namespace

struct MediaPlayer::Private
{
    QString path;
    WavData wav; // the file's sound as stored
    PcmSound pcm; // the same, ready to play
    Mode mode = Mode::Closed;
    qint64 positionMs = 0;

    // Playback: a new sink per play on the PCM in memory.
    std::unique_ptr<QAudioSink> sink;
    QBuffer buffer;
    qint64 playStartMs = 0;
    QTimer drain;
    QTimer watchdog;

    // Recording: captured bytes in the device's format, converted to the file's format on save.
    std::unique_ptr<QAudioSource> source;
    QIODevice* input = nullptr;
    QByteArray captured;
    WavFormat capturedFormat;

    qint64 recordedMs() const { return bytesToMs(captured.size(), capturedFormat); }
};

MediaPlayer::MediaPlayer(QObject* parent)
    : QObject(parent)
    , d(new Private)
{
    d->drain.setSingleShot(true);
    connect(&d->drain, &QTimer::timeout, this, &MediaPlayer::finishPlaying);
    d->watchdog.setSingleShot(true);
    connect(&d->watchdog, &QTimer::timeout, this, &MediaPlayer::finishPlaying);
}

MediaPlayer::~MediaPlayer()
{
    blockSignals(true);
    close();
    delete d;
}

bool MediaPlayer::open(const QString& path, QString* error)
{
    close();
    auto wav = WavFile::read(path, error);
    if (!wav)
        return false;
    d->path = path;
    d->wav = std::move(*wav);
    d->pcm = WavFile::toPcm16(d->wav);
    d->positionMs = 0;
    setMode(Mode::Stopped);
    return true;
}

void MediaPlayer::close()
{
    if (d->mode == Mode::Closed)
        return;
    endPlayback();
    endRecording();
    d->captured.clear();
    d->path.clear();
    d->wav = WavData();
    d->pcm = PcmSound();
    d->positionMs = 0;
    setMode(Mode::Closed);
}

void MediaPlayer::play()
{
    if (d->mode != Mode::Stopped)
        return;
    const qint64 length = d->pcm.durationMs();
    if (d->positionMs >= length)
        d->positionMs = 0;

    QAudioFormat format;
    format.setSampleRate(d->pcm.sampleRate);
    format.setChannelCount(d->pcm.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const qint64 frameBytes = 2 * d->pcm.channels;
    const qint64 startByte = d->positionMs * d->pcm.sampleRate / 1000 * frameBytes;

    d->playStartMs = d->positionMs;
    d->buffer.close();
    d->buffer.setData(d->pcm.samples);
    d->buffer.open(QIODevice::ReadOnly);
    d->buffer.seek(std::min<qint64>(startByte, d->pcm.samples.size()));
    setMode(Mode::Playing);

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull()) {
        d->sink = std::make_unique<QAudioSink>(device, format);
        connect(d->sink.get(), &QAudioSink::stateChanged, this, &MediaPlayer::onSinkStateChanged);
        d->sink->start(&d->buffer);
    }
    // Without a device, or when start() fails (no server: it fails at once and reports no state change), the
    // play ends at once rather than never.
    if (!d->sink || d->sink->error() != QAudio::NoError || d->sink->state() == QAudio::StoppedState) {
        QMetaObject::invokeMethod(this, &MediaPlayer::finishPlaying, Qt::QueuedConnection);
        return;
    }
    d->watchdog.start(int(length - d->playStartMs) + WatchdogSlackMs);
}

void MediaPlayer::stop()
{
    switch (d->mode) {
    case Mode::Playing:
        d->positionMs = position();
        endPlayback();
        break;
    case Mode::Recording:
        endRecording();
        break;
    default:
        return;
    }
    setMode(Mode::Stopped);
    emit notify();
}

void MediaPlayer::setPosition(qint64 ms)
{
    if (d->mode == Mode::Stopped)
        d->positionMs = std::clamp<qint64>(ms, 0, length());
}

bool MediaPlayer::inputAvailable(QString* error)
{
    if (QMediaDevices::defaultAudioInput().isNull()) {
        setError(error, QStringLiteral("没有找到录音设备，请检查麦克风是否已连接"));
        return false;
    }
    return true;
}

bool MediaPlayer::startRecording(QString* error)
{
    if (d->mode == Mode::Closed) {
        setError(error, QStringLiteral("没有打开声音文件"));
        return false;
    }
    stop();
    if (!inputAvailable(error))
        return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    QAudioFormat format = audioFormatFor(d->wav.format);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();

    d->captured.clear();
    d->capturedFormat = wavFormatOf(format);
    d->source = std::make_unique<QAudioSource>(device, format);
    d->input = d->source->start();
    if (!d->input || d->source->error() != QAudio::NoError || d->source->state() == QAudio::StoppedState) {
        d->source.reset();
        d->input = nullptr;
        setError(error, QStringLiteral("无法打开录音设备，请检查麦克风是否可用"));
        return false;
    }
    connect(d->input, &QIODevice::readyRead, this, &MediaPlayer::readCaptured);
    connect(d->source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // The input went away while recording: what was captured is kept for save().
        if (state == QAudio::StoppedState && d->mode == Mode::Recording)
            stop();
    });
    d->positionMs = d->wav.durationMs();
    setMode(Mode::Recording);
    return true;
}

bool MediaPlayer::save(QString* error)
{
    if (d->mode == Mode::Closed) {
        setError(error, QStringLiteral("没有打开声音文件"));
        return false;
    }
    if (d->mode == Mode::Recording)
        stop();
    const QByteArray recorded = PcmConvert::convert(d->captured, d->capturedFormat, d->wav.format);
    QByteArray data = d->wav.data + recorded;
    try {
        WavFile::write(d->path, d->wav.format, data);
    } catch (const ProgramError& e) {
        setError(error, e.message());
        return false;
    }
    d->wav.data = std::move(data);
    d->pcm = WavFile::toPcm16(d->wav);
    d->captured.clear();
    return true;
}

MediaPlayer::Mode MediaPlayer::mode() const
{
    return d->mode;
}

QString MediaPlayer::fileName() const
{
    return d->path;
}

qint64 MediaPlayer::position() const
{
    switch (d->mode) {
    case Mode::Playing: {
        const qint64 played = d->sink ? d->sink->processedUSecs() / 1000 : 0;
        return std::min(d->playStartMs + played, length());
    }
    case Mode::Recording:
        return d->wav.durationMs() + d->recordedMs();
    default:
        return d->positionMs;
    }
}

qint64 MediaPlayer::length() const
{
    if (d->mode == Mode::Recording)
        return d->wav.durationMs() + d->recordedMs();
    return d->pcm.durationMs();
}

void MediaPlayer::setMode(Mode mode)
{
    if (d->mode == mode)
        return;
    d->mode = mode;
    emit modeChanged(mode);
}

void MediaPlayer::onSinkStateChanged()
{
    if (!d->sink || d->mode != Mode::Playing)
        return;
    switch (d->sink->state()) {
    case QAudio::IdleState:
        // The data has been handed over but the device buffer still holds the tail: wait for it to play out.
        if (d->buffer.atEnd() && !d->drain.isActive())
            d->drain.start(int(d->sink->format().durationForBytes(d->sink->bufferSize()) / 1000) + 20);
        break;
    case QAudio::StoppedState:
        finishPlaying();
        break;
    default:
        break;
    }
}

// A play that ran to its end (or could not start): the position is at the end, so the next play starts over.
void MediaPlayer::finishPlaying()
{
    if (d->mode != Mode::Playing)
        return;
    endPlayback();
    d->positionMs = length();
    setMode(Mode::Stopped);
    emit notify();
}

void MediaPlayer::endPlayback()
{
    d->drain.stop();
    d->watchdog.stop();
    if (d->sink) {
        d->sink->disconnect(this);
        d->sink->stop();
        // The sink may be inside its own signal: let the event loop delete it.
        d->sink.release()->deleteLater();
    }
    d->buffer.close();
}

void MediaPlayer::readCaptured()
{
    if (d->input)
        d->captured += d->input->readAll();
}

void MediaPlayer::endRecording()
{
    if (!d->source)
        return;
    readCaptured();
    d->source->disconnect(this);
    if (d->input)
        d->input->disconnect(this);
    d->source->stop();
    d->source.release()->deleteLater();
    d->input = nullptr;
    d->positionMs = d->wav.durationMs() + d->recordedMs();
}
