#pragma once

#include "platform/WavFile.h"

#include <QString>
#include <optional>
#include <stop_token>

// Text to speech rendered to PCM, played through the same output as every other sound.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;
    // False when the engine or its Mandarin voice cannot be initialised ("speech unavailable").
    virtual bool isAvailable() const = 0;
    // Synthesises the whole text at full volume. Safe to call from one worker thread at a time.
    // std::nullopt with a reason in *error on failure. A stop requested on `stop` abandons the rendering soon
    // (std::nullopt); the engine is then ready for the next text.
    virtual std::optional<PcmSound> synthesize(
        const QString& text, QString* error = nullptr, std::stop_token stop = {})
        = 0;
};
