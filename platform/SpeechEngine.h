#pragma once

#include "platform/WavFile.h"

#include <QString>
#include <optional>

// Text to speech rendered to PCM, played through the same output as every other sound.
class SpeechEngine {
public:
    virtual ~SpeechEngine() = default;
    // False when the engine or its Mandarin voice cannot be initialised ("speech unavailable").
    virtual bool isAvailable() const = 0;
    // Synthesises the whole text at full volume. Safe to call from one worker thread at a time.
    // std::nullopt with a reason in *error on failure.
    virtual std::optional<PcmSound> synthesize(const QString& text, QString* error = nullptr) = 0;
};
