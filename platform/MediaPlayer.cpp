#include "platform/MediaPlayer.h"

#include "platform/PcmConvert.h"
#include "platform/ProgramError.h"
#include "platform/PulseSoundOutput.h"

#include "platform/PulseSoundInput.h"
#include "platform/TextFile.h"

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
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

    // Recording: made at the first recording. What it captured is in the input's format, converted to the
    // file's on save.
    std::unique_ptr<PulseSoundInput> input;
    QByteArray captured;
    WavFormat capturedFormat;
    // The file's bytes when they are not yet in the file (openCopy()): written when a recording starts.
    std::optional<QByteArray> unwritten;

    qint64 recordedMs() const
    {
        return mode == Mode::Recording ? bytesToMs(input->captured().size(), input->format())
                                       : bytesToMs(captured.size(), capturedFormat);
    }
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
    setFile(path, std::move(*wav));
    return true;
}

bool MediaPlayer::openCopy(const QByteArray& bytes, const QString& path, QString* error)
{
    close();
    auto wav = WavFile::parse(bytes, error);
    if (!wav)
        return false;
    d->unwritten = bytes;
    setFile(path, std::move(*wav));
    return true;
}

void MediaPlayer::setFile(const QString& path, WavData wav)
{
    d->path = path;
    d->wav = std::move(wav);
    d->pcm = WavFile::toPcm16(d->wav);
    d->positionMs = 0;
    setMode(Mode::Stopped);
}

void MediaPlayer::close()
{
    if (d->mode == Mode::Closed)
        return;
    endPlayback();
    endRecording();
    d->captured.clear();
    d->unwritten.reset();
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

bool MediaPlayer::startRecording(QString* error)
{
    if (d->mode == Mode::Closed) {
        setError(error, QStringLiteral("没有打开声音文件"));
        return false;
    }
    stop();
    if (!d->input) {
        d->input = std::make_unique<PulseSoundInput>();
        connect(d->input.get(), &PulseSoundInput::started, this, &MediaPlayer::onRecordingStarted);
        connect(d->input.get(), &PulseSoundInput::failed, this, &MediaPlayer::onRecordingFailed);
    }
    d->captured.clear();
    d->positionMs = d->wav.durationMs();
    setMode(Mode::Recording);
    d->input->start(d->wav.format);
    return true;
}

// The input delivers: a file not yet written gets its bytes now, before anything can be saved after them.
void MediaPlayer::onRecordingStarted()
{
    if (!d->unwritten)
        return;
    try {
        TextFile::writeBytes(d->path, *d->unwritten);
    } catch (const ProgramError& e) {
        d->input->stop();
        setMode(Mode::Stopped);
        emit recordingFailed(e.message());
        emit notify();
        return;
    }
    d->unwritten.reset();
}

void MediaPlayer::onRecordingFailed(const QString& reason)
{
    if (d->mode != Mode::Recording)
        return;
    // The input went away while recording: what was captured is kept for save().
    if (reason.isEmpty()) {
        stop();
        return;
    }
    setMode(Mode::Stopped);
    emit recordingFailed(reason);
    emit notify();
}

bool MediaPlayer::save(QString* error)
{
    if (d->mode == Mode::Closed) {
        setError(error, QStringLiteral("没有打开声音文件"));
        return false;
    }
    if (d->mode == Mode::Recording)
        stop();
    // A recording that never started has nothing to add, and its file is left as it was.
    if (d->unwritten)
        return true;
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

void MediaPlayer::endRecording()
{
    if (d->mode != Mode::Recording)
        return;
    d->input->stop();
    d->captured = d->input->captured();
    d->capturedFormat = d->input->format();
    d->positionMs = d->wav.durationMs() + d->recordedMs();
}
