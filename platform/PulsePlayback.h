#pragma once

#include "platform/WavFile.h"

#include <QObject>
#include <atomic>
#include <memory>

// Plays one sound on a PulseAudio connection of its own, opened for this play only, on a worker thread.
// Qt 6.4 connects to the server once and, when the server is not back three seconds after it went away, never
// again; this path finds a restarted server on the next play.
class PulsePlayback final : public QObject
{
    Q_OBJECT
public:
    explicit PulsePlayback(QObject* parent = nullptr);
    ~PulsePlayback() override;

    // Starts a play; a play still running is cancelled first (and reports nothing).
    void play(const PcmSound& sound);
    // Cuts the current play short; its finished() is never emitted. A server that stopped answering may keep
    // the worker blocked, but nobody waits for it.
    void cancel();

signals:
    // Once per play not cancelled: heard is false when there was no server or it went away during the play.
    void finished(bool heard);

private:
    void onWorkerDone(quint64 play, bool heard);

    std::shared_ptr<std::atomic_bool> m_cancelled;
    quint64 m_play = 0;
};
