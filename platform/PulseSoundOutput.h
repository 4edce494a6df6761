#pragma once

#include "platform/SoundOutput.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

// Sound output on the PulseAudio server through libpulse's asynchronous API, on a mainloop thread of its own.
// play() and stop() only take the mainloop's lock for a moment and make calls that do not wait for the
// server; everything the server answers arrives on the mainloop thread and is passed to this object's thread.
// So a frozen, dead or restarting server never holds up the caller.
//
// One connection is kept open across plays, so that a play is only a new stream on it. A play starts (its
// first data taken by a ready stream) within StartTimeoutMs or ends as NotHeard; a started play ends Heard
// once the server has played it out (no tail is cut), Cut when it is stopped, fails or makes no progress for
// a few seconds past its length. A play that went to a muted output, or one turned below
// MinimumVolumePercent, counts as not heard, though it plays on (whoever unmutes it hears the rest). A
// connection that failed or did not answer in time is dropped, and the next play connects afresh: a server
// that was restarted, or frozen and resumed, is found again.
class PulseSoundOutput final : public SoundOutput
{
    Q_OBJECT
public:
    static constexpr int StartTimeoutMs = 5000;
    static constexpr int MinimumVolumePercent = 10;

    explicit PulseSoundOutput(QObject* parent = nullptr);
    ~PulseSoundOutput() override;

    void play(const PcmSound& sound) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    // How much of the current play has sounded, in milliseconds (0 until it has started).
    qint64 playedMs() const;

private:
    struct Connection;
    enum class Event { Started, Drained, Failed, Silenced };

    void onEvent(quint64 play, Event event, const QString& detail = {});
    void end(PlayOutcome outcome, const QString& reason, bool dropConnection);

    std::unique_ptr<Connection> m_connection;
    QTimer m_startTimeout;
    QTimer m_watchdog;
    QElapsedTimer m_sounding;
    qint64 m_durationMs = 0;
    quint64 m_play = 0;
    bool m_playing = false;
    bool m_started = false;
    QString m_silenced; // why the output the current play went to could not be heard
};
