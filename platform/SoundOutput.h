#pragma once

#include "platform/WavFile.h"

#include <QObject>

// How a play ended: heard to its end, cut short (stop(), or the server went away or stalled while it played), or
// never heard at all (no server, or the server did not take the sound in time).
enum class PlayOutcome { Heard, Cut, NotHeard };

// Plays one sound at a time on the default output and says when it has ended. No call blocks, whatever the
// audio server does: a play that cannot start in a few seconds ends as NotHeard, and one that stalls while it
// plays is ended a few seconds after its length.
class SoundOutput : public QObject {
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
    // Emitted once per play(), always asynchronously (never from inside play() or stop()).
    void finished(PlayOutcome outcome);
};
