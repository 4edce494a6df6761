#pragma once

#include "platform/WavFile.h"

#include <QObject>
#include <QString>

// A player over one WAV file, in the manner of a media-player component: open a file, play it from its
// position (from the beginning after a play that reached the end), stop, record from the default input
// appended after the file's sound in the file's own wave format, save the recording under the file's name
// (atomically). Playback and recording go through PulseSoundOutput and PulseSoundInput: no call blocks,
// whatever the audio server does.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Closed, Stopped, Playing, Recording };
    Q_ENUM(Mode)

    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // False with a reason in *error when the file is missing or not a supported WAV; the player is then
    // closed.
    bool open(const QString& path, QString* error = nullptr);
    // Opens the WAV file `bytes` as the file `path` without writing it: it is written there when a recording
    // starts, so that a recording that never starts leaves `path` as it was. False with a reason when `bytes`
    // is not a supported WAV.
    bool openCopy(const QByteArray& bytes, const QString& path, QString* error = nullptr);
    void close();
    void play();
    void stop();
    // Moves a stopped player's position (milliseconds, kept within the sound); the next play starts there.
    void setPosition(qint64 ms);
    // Starts recording at the end of the open file's sound: the player is recording at once, and the input
    // starts within a few seconds or recordingFailed() follows. False with a reason when no file is open.
    bool startRecording(QString* error = nullptr);
    // Writes the open file's sound plus what was recorded. False with a reason when the file cannot be
    // written. A recording still running is ended first; a file from openCopy() whose recording never started
    // is not written.
    bool save(QString* error = nullptr);

    Mode mode() const;
    QString fileName() const;
    qint64 position() const; // milliseconds
    qint64 length() const; // milliseconds

signals:
    void modeChanged(MediaPlayer::Mode mode);
    // A play or a recording that this player started has ended or been cut short.
    void notify();
    // A recording could not start (no input, the audio server did not answer, the file could not be written):
    // the player is stopped, nothing was recorded, and notify() follows.
    void recordingFailed(const QString& reason);

private:
    void setMode(Mode mode);
    void finishPlaying();
    void endPlayback();
    void onPlayEnded();
    void endRecording();
    void setFile(const QString& path, WavData wav);
    void onRecordingStarted();
    void onRecordingFailed(const QString& reason);

    struct Private;
    Private* d;
};
