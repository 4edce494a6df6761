#include "platform/EspeakSpeech.h"

#include <espeak-ng/speak_lib.h>

namespace {

QMutex engineMutex;
int sampleRate = 0; // 0 until initialised, -1 when that failed
QByteArray* collecting = nullptr;
std::stop_token stopping; // of the synthesis under way

// Returning 1 makes espeak-ng abandon the text: it stops after the buffer it has just made (tens of
// milliseconds of speech) and starts the next text afresh.
int collect(short* wav, int samples, espeak_EVENT*)
{
    if (wav && samples > 0 && collecting)
        collecting->append(reinterpret_cast<const char*>(wav), samples * int(sizeof(short)));
    return stopping.stop_requested() ? 1 : 0;
}

// Called with engineMutex held.
bool initialise()
{
    if (sampleRate == 0) {
        // Without DONT_EXIT the library ends the whole process when its data files are missing.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        sampleRate = rate > 0 ? rate : -1;
        if (sampleRate > 0)
            espeak_SetSynthCallback(collect);
    }
    return sampleRate > 0;
}

bool selectVoice(const QString& voice)
{
    return espeak_SetVoiceByName(voice.toUtf8().constData()) == EE_OK;
}

} // namespace

EspeakSpeech::EspeakSpeech(const QString& voice)
    : m_voice(voice)
{
    QMutexLocker lock(&engineMutex);
    m_available = initialise() && selectVoice(m_voice);
}

QString EspeakSpeech::unavailableReason()
{
    return QStringLiteral("文字转语音引擎 espeak-ng 或其普通话语音无法初始化");
}

std::optional<PcmSound> EspeakSpeech::synthesize(const QString& text, QString* error, std::stop_token stop)
{
    return synthesizeWith(m_voice, text, 175, 50, error, stop);
}

std::optional<PcmSound> EspeakSpeech::synthesizeWith(
    const QString& voice, const QString& text, int rate, int pitch, QString* error, std::stop_token stop)
{
    QMutexLocker lock(&engineMutex);
    if (!initialise() || !selectVoice(voice)) {
        if (error)
            *error = unavailableReason();
        return std::nullopt;
    }
    espeak_SetParameter(espeakRATE, rate, 0);
    espeak_SetParameter(espeakPITCH, pitch, 0);
    espeak_SetParameter(espeakVOLUME, 100, 0);

    QByteArray samples;
    collecting = &samples;
    stopping = stop;
    const QByteArray utf8 = text.toUtf8();
    const espeak_ERROR result = espeak_Synth(
        utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    collecting = nullptr;
    stopping = {};
    if (stop.stop_requested()) {
        if (error)
            *error = QStringLiteral("语音合成已取消");
        return std::nullopt;
    }
    if (result != EE_OK) {
        if (error)
            *error = QStringLiteral("语音合成失败（espeak-ng 错误 %1）").arg(int(result));
        return std::nullopt;
    }
    PcmSound sound;
    sound.sampleRate = sampleRate;
    sound.channels = 1;
    sound.samples = samples;
    return sound;
}
