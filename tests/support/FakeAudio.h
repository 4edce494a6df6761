#pragma once

#include "platform/SoundOutput.h"
#include "platform/SpeechEngine.h"

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QTimer>

// An output that hears nothing and records what it was given. A sound ends (heard) when the event loop next
// turns, or, with holdSounds set, only when the test calls finish() (to keep something "playing"); stop() cuts it.
class FakeSoundOutput final : public SoundOutput
{
public:
    using SoundOutput::SoundOutput;

    void play(const PcmSound& sound) override
    {
        played << sound;
        m_playing = true;
        if (!holdSounds)
            QTimer::singleShot(0, this, [this] { finish(); });
    }
    void stop() override
    {
        if (m_playing)
            QTimer::singleShot(0, this, [this] { finish(PlayOutcome::Cut); });
    }
    bool isPlaying() const override { return m_playing; }

    void finish(PlayOutcome how = PlayOutcome::Heard)
    {
        if (!m_playing)
            return;
        m_playing = false;
        emit finished(how);
    }

    bool holdSounds = false;
    QList<PcmSound> played;

private:
    bool m_playing = false;
};

// Speech that records the texts it is asked for (from the queue's worker thread) and renders each as a short
// silence, or fails with `failure` when that is set.
class FakeSpeechEngine final : public SpeechEngine
{
public:
    bool isAvailable() const override { return true; }
    std::optional<PcmSound> synthesize(const QString& text, QString* error) override
    {
        QMutexLocker lock(&m_mutex);
        m_spoken << text;
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return std::nullopt;
        }
        PcmSound sound;
        sound.samples = QByteArray(2 * 2205, '\0');
        return sound;
    }
    QStringList spoken() const
    {
        QMutexLocker lock(&m_mutex);
        return m_spoken;
    }

    QString failure;

private:
    mutable QMutex m_mutex;
    QStringList m_spoken;
};
