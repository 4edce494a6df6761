#pragma once

#include "platform/WavFile.h"

#include <QByteArray>

namespace PcmConvert {

// Converts raw interleaved samples from one wave format to another: samples are rescaled to the target's
// sample type, stereo is mixed down to mono or mono doubled to stereo, and the rate is changed by linear
// interpolation. A trailing partial frame is dropped.
QByteArray convert(const QByteArray& data, const WavFormat& from, const WavFormat& to);

} // namespace PcmConvert
