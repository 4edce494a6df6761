#include "platform/MediaPlayer.h"

#include "platform/PcmConvert.h"
#include "platform/ProgramError.h"
#include "platform/PulseSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QFileInfo>
#include <QMediaDevices>

#include <algorithm>
#include <memory>

namespace {

constexpr int FormatPcm = 1;
constexpr int FormatFloat = 3;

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

    // Playback: made at the first play (a settings window holds many players that may never play). Its end
    // of a play this player stopped itself is not the end of the next play.
    std::unique_ptr<PulseSoundOutput> output;
    int stoppedPlays = 0;
    qint64 playStartMs = 0;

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
    if (d->positionMs >= length())
        d->positionMs = 0;
    if (!d->output) {
        d->output = std::make_unique<PulseSoundOutput>();
        connect(d->output.get(), &SoundOutput::finished, this, &MediaPlayer::onPlayEnded);
    }
    const qint64 frameBytes = 2 * d->pcm.channels;
    const qint64 startByte = d->positionMs * d->pcm.sampleRate / 1000 * frameBytes;
    PcmSound rest = d->pcm;
    rest.samples = d->pcm.samples.mid(std::min<qint64>(startByte, d->pcm.samples.size()));

    d->playStartMs = d->positionMs;
    setMode(Mode::Playing);
    // Without a server the play ends soon after, reported like any other end.
    d->output->play(rest);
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
        const qint64 played = d->output ? d->output->playedMs() : 0;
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

void MediaPlayer::onPlayEnded()
{
    if (d->stoppedPlays > 0) {
        --d->stoppedPlays;
        return;
    }
    finishPlaying();
}

// A play that ran to its end (or could not start): the position is at the end, so the next play starts over.
void MediaPlayer::finishPlaying()
{
    if (d->mode != Mode::Playing)
        return;
    d->positionMs = length();
    setMode(Mode::Stopped);
    emit notify();
}

void MediaPlayer::endPlayback()
{
    if (d->output && d->output->isPlaying()) {
        ++d->stoppedPlays;
        d->output->stop();
    }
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
