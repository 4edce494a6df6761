#pragma once

#include "platform/WavFile.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// Recording from the default input of the PulseAudio server through libpulse's asynchronous API, built as
// PulseSoundOutput is: start() and stop() only take the mainloop's lock for a moment and never wait for the
// server, whose answers and captured sound are passed to this object's thread. So a frozen, dead or
// restarting server never holds up the caller.
//
// A recording starts (its stream on the default input ready) within StartTimeoutMs or fails with a reason; a
// started one ends by itself when the input goes away or delivers nothing for StallTimeoutMs, keeping what it
// captured. A connection that failed or did not answer in time is dropped, and the next recording connects
// afresh.
class PulseSoundInput final : public QObject
{
    Q_OBJECT
public:
    static constexpr int StartTimeoutMs = 5000;
    static constexpr int StallTimeoutMs = 5000;

    explicit PulseSoundInput(QObject* parent = nullptr);
    ~PulseSoundInput() override;

    // Starts a new recording in `wanted`, or in 16-bit PCM at its rate and channels when the server cannot
    // capture that sample format (format() says which). What an earlier recording captured is discarded.
    void start(const WavFormat& wanted);
    // Ends the recording; what it captured stays.
    void stop();
    bool isRecording() const { return m_recording; }
    WavFormat format() const { return m_format; }
    const QByteArray& captured() const { return m_captured; }

signals:
    // The input delivers: the recording is under way.
    void started();
    // The recording could not start (reason says why; nothing was captured), or the input went away or
    // stalled after it started (reason is empty).
    void failed(const QString& reason);

private:
    struct Connection;
    enum class Event { Started, Captured, Failed };

    void onEvent(quint64 recording, Event event, const QByteArray& data, int error);
    void end();

    std::unique_ptr<Connection> m_connection;
    QTimer m_startTimeout;
    QTimer m_watchdog;
    WavFormat m_format;
    QByteArray m_captured;
    quint64 m_recordingId = 0;
    bool m_recording = false;
    bool m_started = false;
};
