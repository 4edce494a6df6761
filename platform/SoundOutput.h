#pragma once

#include "platform/WavFile.h"

#include <QObject>

// Plays one sound at a time on the default output and says when it has been heard to its end.
// With no audio device or server, play() finishes at once (nothing is heard, nothing hangs).
class SoundOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SoundOutput() override = default;

    virtual void play(const PcmSound& sound) = 0;
    // Cuts the current sound short; finished() follows.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    // Emitted once per play(), always asynchronously (never from inside play()).
    void finished();
};
