#pragma once

#include "platform/WavFile.h"

#include <QObject>

// How a play ended: heard to its end, cut short (stop(), or the server went away or stalled while it played),
// or never heard at all (no server, the server did not take the sound in time, or the output it went to was
// muted or all but silent).
enum class PlayOutcome { Heard, Cut, NotHeard };

// Plays one sound at a time on the default output and says when it has ended. No call blocks, whatever the
// audio server does: a play that cannot start in a few seconds ends as NotHeard, and one that stalls while it
// plays is ended a few seconds after its length.
class SoundOutput : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundOutput() override = default;

    // Ends a play still running first (it reports Cut).
    virtual void play(const PcmSound& sound) = 0;
    // Cuts the current sound short; finished(Cut) follows.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    // The first of the sound's samples was handed to the audio server.
    void started();
    // Emitted once per play(), always asynchronously (never from inside play() or stop()). `reason` says in
    // Chinese why a play was cut or not heard; it is empty for one that was heard.
    void finished(PlayOutcome outcome, const QString& reason);
};
