#pragma once

#include "platform/PulsePlayback.h"
#include "platform/SoundOutput.h"

#include <QBuffer>
#include <QTimer>
#include <memory>

class QAudioSink;

// Sound output on the default device through a QAudioSink on PCM in memory. A new sink is made for every play
// (reusing one failed after a few plays here), and the end is reported only after the sink's buffer has played out,
// so no tail is cut. A watchdog ends a play that makes no progress (server gone), so nothing waits forever.
// When Qt's sink cannot start (Qt lost the server for good), the sound goes to the server directly.
class QtSoundOutput final : public SoundOutput {
    Q_OBJECT
public:
    explicit QtSoundOutput(QObject* parent = nullptr);
    ~QtSoundOutput() override;

    void play(const PcmSound& sound) override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }

private:
    void onStateChanged();
    void drainThenFinish();
    void finish();
    void playDirect(const PcmSound& sound);
    void discardSink();

    std::unique_ptr<QAudioSink> m_sink;
    QBuffer m_buffer;
    QByteArray m_data;
    QTimer m_watchdog;
    QTimer m_drain;
    PulsePlayback m_direct;
    bool m_playing = false;
};
