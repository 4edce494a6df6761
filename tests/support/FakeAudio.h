#pragma once

#include "platform/SoundOutput.h"
#include "platform/SpeechEngine.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <condition_variable>
#include <mutex>

// An output that hears nothing and records what it was given. A sound starts, and ends (heard), when the
// event loop next turns, or, with holdSounds set, ends only when the test calls finish() (to keep something
// "playing"); stop() cuts it.
class FakeSoundOutput final : public SoundOutput
{
public:
    using SoundOutput::SoundOutput;

    void play(const PcmSound& sound) override
    {
        played << sound;
        m_playing = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_playing)
                return;
            if (!outcomes.isEmpty()) {
                const auto [outcome, reason] = outcomes.takeFirst();
                // A sound not heard never reached the server; one cut short had begun.
                if (outcome != PlayOutcome::NotHeard)
                    emit started();
                finish(outcome, reason);
                return;
            }
            emit started();
            if (!holdSounds)
                finish();
        });
    }
    void stop() override
    {
        if (m_playing)
            QTimer::singleShot(0, this, [this] { finish(PlayOutcome::Cut, QStringLiteral("已停止")); });
    }
    bool isPlaying() const override { return m_playing; }

    void finish(PlayOutcome how = PlayOutcome::Heard, const QString& reason = {})
    {
        if (!m_playing)
            return;
        m_playing = false;
        emit finished(how, reason);
    }

    bool holdSounds = false;
    // How the next plays end, one each, before any other (then heard, or held).
    QList<QPair<PlayOutcome, QString>> outcomes;
    QList<PcmSound> played;

private:
    bool m_playing = false;
};

// Speech that records the texts it is asked for (from the queue's worker thread) and renders each as one
// sample per character, so that textOf() tells what a played sound says; or fails with `failure` when that is
// set. A text equal to `holdText` is held: its rendering waits until it is stopped (recorded in cancelled()).
class FakeSpeechEngine final : public SpeechEngine
{
public:
    bool isAvailable() const override { return true; }
    std::optional<PcmSound> synthesize(const QString& text, QString* error, std::stop_token stop) override
    {
        std::unique_lock lock(m_mutex);
        m_spoken << text;
        if (text == holdText) {
            // Bounded, so that a queue that never abandons it fails its test instead of hanging.
            m_changed.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
            if (stop.stop_requested())
                m_cancelled << text;
            return std::nullopt;
        }
        if (!failure.isEmpty()) {
            if (error)
                *error = failure;
            return std::nullopt;
        }
        PcmSound sound;
        sound.samples = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return sound;
    }
    static QString textOf(const PcmSound& sound)
    {
        return QString(reinterpret_cast<const QChar*>(sound.samples.constData()), sound.samples.size() / 2);
    }
    QStringList spoken() const
    {
        std::lock_guard lock(m_mutex);
        return m_spoken;
    }
    QStringList cancelled() const
    {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }

    QString failure;
    QString holdText;

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    QStringList m_spoken;
    QStringList m_cancelled;
};
