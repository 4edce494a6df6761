#pragma once

#include "platform/SpeechEngine.h"

#include <QMutex>

// Mandarin text to speech with the espeak-ng library (voice "cmn-latn-pinyin"). espeak-ng keeps global state,
// so one process-wide engine serialises every synthesis.
class EspeakSpeech final : public SpeechEngine
{
public:
    // voice: an espeak-ng voice name, optionally with a variant ("cmn-latn-pinyin+f3").
    explicit EspeakSpeech(const QString& voice = QStringLiteral("cmn-latn-pinyin"));

    bool isAvailable() const override { return m_available; }
    std::optional<PcmSound> synthesize(
        const QString& text, QString* error = nullptr, std::stop_token stop = {}) override;

    // Renders with another voice of the same engine (the sound generator makes several families).
    std::optional<PcmSound> synthesizeWith(const QString& voice, const QString& text, int rate, int pitch,
        QString* error = nullptr, std::stop_token stop = {});

    static QString unavailableReason();

private:
    QString m_voice;
    bool m_available = false;
};
