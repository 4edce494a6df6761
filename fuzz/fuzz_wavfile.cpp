// WAV files: parsing, conversion to 16-bit PCM, and rebuilding a canonical file from what was parsed.

#include "fuzz/FuzzSupport.h"

#include "platform/WavFile.h"

namespace {

bool isSupported(const WavFormat& format)
{
    const int bits = format.bitsPerSample;
    const bool pcm = format.formatTag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floating = format.formatTag == 3 && (bits == 32 || bits == 64);
    return (pcm || floating) && (format.channels == 1 || format.channels == 2) && format.sampleRate >= 1000
        && format.sampleRate <= 384000;
}

void checkPcm(const WavData& wav, const PcmSound& pcm)
{
    const qint64 frames = wav.data.size() / wav.format.blockAlign();
    LZ_FUZZ_CHECK(pcm.channels == wav.format.channels);
    LZ_FUZZ_CHECK(pcm.sampleRate == wav.format.sampleRate);
    LZ_FUZZ_CHECK(pcm.frameCount() == frames);
    LZ_FUZZ_CHECK(pcm.frameCount() * pcm.channels * 2 == pcm.samples.size());
    LZ_FUZZ_CHECK(pcm.durationMs() == wav.durationMs());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = Fuzz::bytes(data, size);
    QString error;
    const auto wav = WavFile::parse(bytes, &error);
    if (!wav) {
        LZ_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    LZ_FUZZ_CHECK(isSupported(wav->format));
    LZ_FUZZ_CHECK(!wav->data.isEmpty());
    LZ_FUZZ_CHECK(wav->data.size() % wav->format.blockAlign() == 0);
    // Besides the data there are at least the RIFF header, two chunk headers and 16 bytes of format.
    LZ_FUZZ_CHECK(wav->data.size() <= bytes.size() - 44);

    const PcmSound pcm = WavFile::toPcm16(*wav);
    checkPcm(*wav, pcm);

    // What was parsed, written canonically, parses to the same again; so does the 16-bit sound.
    const auto rebuilt = WavFile::parse(WavFile::build(wav->format, wav->data));
    LZ_FUZZ_CHECK(rebuilt && rebuilt->format == wav->format && rebuilt->data == wav->data);
    const auto rebuiltPcm = WavFile::parse(WavFile::build(pcm));
    LZ_FUZZ_CHECK(rebuiltPcm && rebuiltPcm->data == pcm.samples);
    LZ_FUZZ_CHECK(WavFile::toPcm16(*rebuiltPcm).samples == pcm.samples);
    return 0;
}
