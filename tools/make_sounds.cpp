// Generates the sound files supplied beside the program: the male, female and computer voice families
// speaking the default Announcement texts, the bell and whistle cues, and the recording templates.
// Everything is synthesised here, with fixed seeds, so that every build writes the same bytes.
//   make_sounds <output directory> [file name...]   (only the named files, e.g. c01.wav; default: all)

#include "engine/Catalogue.h"
#include "platform/ProgramError.h"
#include "platform/WavFile.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SampleRate = 22050; // the rate recordings use and espeak-ng's own
constexpr double TwoPi = 2.0 * std::numbers::pi;

// Mono sound as floating-point samples in -1..1 at SampleRate.
using Signal = std::vector<double>;

int samplesFor(double seconds)
{
    return int(std::lround(seconds * SampleRate));
}

// A supplied voice: one family of eight files spoken by one espeak-ng voice variant.
struct Voice
{
    char family;
    const char* name; // espeak-ng voice with its variant
    int wordsPerMinute; // espeak-ng rate
    int pitch; // espeak-ng base pitch, 0..100
    bool robotic; // ring-modulated afterwards, so that it is plainly a machine
};

// The Mandarin voice that reads Chinese characters as pinyin; plain "cmn" reads many of them as English.
constexpr Voice voices[] = {
    { 'a', "cmn-latn-pinyin+m3", 150, 50, false },
    { 'c', "cmn-latn-pinyin+f3", 150, 55, false },
    { 'e', "cmn-latn-pinyin+klatt4", 140, 35, true },
};

class SpeechRenderer
{
public:
    // Throws ProgramError when espeak-ng or its Mandarin voice cannot be initialised.
    SpeechRenderer()
    {
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0)
            throw ProgramError(QStringLiteral("espeak-ng cannot be initialised"));
        if (rate != SampleRate)
            throw ProgramError(
                QStringLiteral("espeak-ng speaks at %1 Hz, expected %2 Hz").arg(rate).arg(SampleRate));
        espeak_SetSynthCallback(&SpeechRenderer::collect);
    }
    ~SpeechRenderer() { espeak_Terminate(); }
    SpeechRenderer(const SpeechRenderer&) = delete;
    SpeechRenderer& operator=(const SpeechRenderer&) = delete;

    Signal speak(const Voice& voice, const QString& text)
    {
        if (espeak_SetVoiceByName(voice.name) != EE_OK)
            throw ProgramError(QStringLiteral("espeak-ng has no voice %1").arg(QLatin1String(voice.name)));
        espeak_SetParameter(espeakRATE, voice.wordsPerMinute, 0);
        espeak_SetParameter(espeakPITCH, voice.pitch, 0);

        Signal speech;
        const QByteArray utf8 = text.trimmed().toUtf8();
        const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER,
            0, espeakCHARS_UTF8, nullptr, &speech);
        if (result != EE_OK || espeak_Synchronize() != EE_OK)
            throw ProgramError(QStringLiteral("espeak-ng failed to speak \"%1\"").arg(text));
        return speech;
    }

private:
    static int collect(short* wav, int count, espeak_EVENT* events)
    {
        auto* speech = static_cast<Signal*>(events->user_data);
        for (int i = 0; i < count; ++i)
            speech->push_back(wav[i] / 32768.0);
        return 0;
    }
};

// Noise from a fully specified generator: the standard distributions differ between libraries.
class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : m_engine(seed)
    {
    }
    double next() { return m_engine() / 2147483648.0 - 1.0; }

private:
    std::mt19937 m_engine;
};

double peakOf(const Signal& signal)
{
    double peak = 0.0;
    for (double s : signal)
        peak = std::max(peak, std::abs(s));
    return peak;
}

double rmsOf(const Signal& signal)
{
    double sum = 0.0;
    for (double s : signal)
        sum += s * s;
    return signal.empty() ? 0.0 : std::sqrt(sum / double(signal.size()));
}

void scale(Signal& signal, double gain)
{
    for (double& s : signal)
        s *= gain;
}

void normalise(Signal& signal, double peak)
{
    if (const double current = peakOf(signal); current > 0.0)
        scale(signal, peak / current);
}

// Brings speech to a common loudness, so the three voice families sound equally loud over the amplifier;
// the few peaks that would pass full scale are rounded off softly instead of clipped.
void levelSpeech(Signal& signal)
{
    constexpr double targetRms = 0.12;
    constexpr double knee = 0.8;
    if (const double rms = rmsOf(signal); rms > 0.0)
        scale(signal, targetRms / rms);
    for (double& s : signal) {
        const double magnitude = std::abs(s);
        if (magnitude > knee)
            s = std::copysign(knee + (1.0 - knee) * std::tanh((magnitude - knee) / (1.0 - knee)), s);
    }
}

// Cuts leading and trailing silence down to a short margin, so a cue and its Announcement follow closely.
void trimSilence(Signal& signal)
{
    const double threshold = 0.02 * peakOf(signal);
    const auto loud = [threshold](double s) { return std::abs(s) > threshold; };
    const auto first = std::find_if(signal.begin(), signal.end(), loud);
    if (first == signal.end())
        return;
    const auto last = std::find_if(signal.rbegin(), signal.rend(), loud).base();
    const int margin = samplesFor(0.05);
    const auto from = signal.begin() + std::max<std::ptrdiff_t>(0, first - signal.begin() - margin);
    const auto to = last + std::min<std::ptrdiff_t>(margin, signal.end() - last);
    signal = Signal(from, to);
}

// Half dry, half ring-modulated: the metallic buzz of a machine voice while the tones, which carry
// meaning in Mandarin, stay audible.
void ringModulate(Signal& signal, double carrierHz)
{
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] *= 0.45 + 0.55 * std::sin(TwoPi * carrierHz * double(i) / SampleRate);
}

// Short fades at both ends keep the edges free of clicks.
void fadeEdges(Signal& signal, double seconds)
{
    const std::size_t n = std::min(signal.size() / 2, std::size_t(samplesFor(seconds)));
    for (std::size_t i = 0; i < n; ++i) {
        const double gain = double(i) / double(n);
        signal[i] *= gain;
        signal[signal.size() - 1 - i] *= gain;
    }
}

// A hand bell struck a few times: inharmonic partials of a thin metal shell, the higher ones dying faster,
// each stroke adding to the ring of the ones before.
Signal bell()
{
    struct Partial
    {
        double ratio;
        double amplitude;
        double decaySeconds;
    };
    constexpr double fundamental = 830.0;
    constexpr Partial partials[] = {
        { 1.00, 1.00, 0.90 },
        { 2.32, 0.60, 0.55 },
        { 4.25, 0.35, 0.30 },
        { 6.63, 0.20, 0.18 },
        { 9.38, 0.10, 0.10 },
    };
    constexpr int strokes = 6;
    constexpr double strokeInterval = 0.28;
    constexpr double tail = 0.8;

    Signal signal(samplesFor(strokeInterval * (strokes - 1) + tail), 0.0);
    Noise noise(1);
    for (int k = 0; k < strokes; ++k) {
        const int start = samplesFor(k * strokeInterval);
        const double strength = 0.85 + 0.15 * noise.next();
        for (int i = start; i < int(signal.size()); ++i) {
            const double t = double(i - start) / SampleRate;
            double s = 0.0;
            for (const Partial& p : partials)
                s += p.amplitude * std::exp(-t / p.decaySeconds)
                    * std::sin(TwoPi * fundamental * p.ratio * t);
            // The clapper's knock: a few milliseconds of noise.
            s += 0.3 * std::exp(-t / 0.004) * noise.next();
            signal[i] += strength * s;
        }
    }
    fadeEdges(signal, 0.02);
    normalise(signal, 0.8);
    return signal;
}

// A referee's pea whistle: a tone near 3 kHz whose pitch and loudness the rattling pea shakes some forty
// times a second, with breath noise, blown as two short blasts and one long one.
Signal whistle()
{
    constexpr double toneHz = 3000.0;
    constexpr double trillHz = 42.0;
    struct Blast
    {
        double start;
        double length;
    };
    constexpr Blast blasts[] = { { 0.05, 0.25 }, { 0.42, 0.25 }, { 0.79, 0.65 } };
    constexpr double total = 1.5;
    constexpr double edge = 0.015;

    Signal signal(samplesFor(total), 0.0);
    Noise noise(2);
    // Breath noise through a two-pole resonator at the whistle's pitch.
    const double radius = 0.97;
    const double b1 = 2.0 * radius * std::cos(TwoPi * toneHz / SampleRate);
    const double b2 = -radius * radius;
    double y1 = 0.0;
    double y2 = 0.0;
    double phase = 0.0;
    for (int i = 0; i < int(signal.size()); ++i) {
        const double t = double(i) / SampleRate;
        double envelope = 0.0;
        for (const Blast& b : blasts) {
            if (t >= b.start && t < b.start + b.length) {
                const double fromStart = t - b.start;
                const double toEnd = b.start + b.length - t;
                envelope = std::min({ 1.0, fromStart / edge, toEnd / edge });
            }
        }
        const double trill = std::sin(TwoPi * trillHz * t);
        phase += TwoPi * (toneHz + 180.0 * trill) / SampleRate;
        const double breath = b1 * y1 + b2 * y2 + noise.next();
        y2 = y1;
        y1 = breath;
        signal[i] = envelope * ((0.75 + 0.25 * trill) * std::sin(phase) + 0.02 * breath);
    }
    normalise(signal, 0.7);
    return signal;
}

// A soft beep that starts every recording; raised-cosine edges so it does not click.
Signal beep(double frequency)
{
    Signal signal(samplesFor(0.3));
    for (int i = 0; i < int(signal.size()); ++i) {
        const double t = double(i) / SampleRate;
        const double window = 0.5 - 0.5 * std::cos(TwoPi * double(i) / double(signal.size() - 1));
        signal[i] = 0.25 * window * std::sin(TwoPi * frequency * t);
    }
    return signal;
}

QByteArray toPcm16(const Signal& signal)
{
    QByteArray data;
    data.reserve(int(signal.size()) * 2);
    for (double s : signal) {
        const auto value = std::int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767.0));
        data.append(char(value & 0xff));
        data.append(char((value >> 8) & 0xff));
    }
    return data;
}

// Which of the supplied files to make (empty: all), and those made.
QStringList wanted;
QStringList made;

void save(const QDir& dir, const QString& name, const Signal& signal)
{
    const WavFormat format { 1, 1, SampleRate, 16 };
    WavFile::write(dir.filePath(name), format, toPcm16(signal));
    std::printf("%s  %.2f s\n", qPrintable(name), double(signal.size()) / SampleRate);
    made << name;
}

bool isWanted(const QString& name)
{
    return wanted.isEmpty() || wanted.contains(name);
}

void makeIfWanted(const QDir& dir, const QString& name, const std::function<Signal()>& make)
{
    if (isWanted(name))
        save(dir, name, make());
}

Signal speakAnnouncement(const Voice& voice, int announcement)
{
    SpeechRenderer renderer;
    // The female variant's breath noise draws on the C library's rand().
    std::srand(1);
    Signal speech = renderer.speak(voice, Catalogue::defaultText(announcement));
    if (peakOf(speech) == 0.0)
        throw ProgramError(
            QStringLiteral("espeak-ng produced silence for voice %1").arg(QLatin1String(voice.name)));
    trimSilence(speech);
    if (voice.robotic)
        ringModulate(speech, 55.0);
    levelSpeech(speech);
    return speech;
}

// Every voice file is spoken by a child process of its own, on an engine fresh from espeak_Initialize.
// espeak-ng carries state from one synthesis to the next (the breath noise's place in rand(), the wave
// generator's filters and pitch), so in one process a file would depend on everything spoken before it; and
// the engine cannot be initialised a second time in one process (espeak_Synchronize then never returns).
void makeVoices(const QDir& dir)
{
    for (const Voice& voice : voices) {
        for (int n = 1; n <= 8; ++n) {
            const QString name = Catalogue::fileName(QLatin1Char(voice.family), n);
            if (!isWanted(name))
                continue;
            std::fflush(stdout);
            const pid_t child = fork();
            if (child < 0)
                throw ProgramError(QStringLiteral("cannot start a process for %1").arg(name));
            if (child == 0) {
                int code = 0;
                try {
                    save(dir, name, speakAnnouncement(voice, n));
                } catch (const ProgramError& e) {
                    std::fprintf(stderr, "make_sounds: %s\n", e.what());
                    code = 1;
                }
                std::fflush(stdout);
                std::_Exit(code);
            }
            int status = 0;
            if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
                throw ProgramError(QStringLiteral("%1 was not made").arg(name));
            made << name;
        }
    }
}

void makeTemplates(const QDir& dir)
{
    // One template per custom voice set, each a little higher so they can be told apart.
    const int customCodes[] = { 2, 4, 7 };
    double frequency = 660.0;
    for (int code : customCodes) {
        makeIfWanted(dir, Catalogue::templateOf(code), [frequency] { return beep(frequency); });
        frequency *= 1.06;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output directory> [file name...]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "make_sounds: cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        makeVoices(dir);
        makeIfWanted(dir, QStringLiteral("ringing.wav"), bell);
        makeIfWanted(dir, QStringLiteral("whistling.wav"), whistle);
        makeTemplates(dir);
        for (const QString& name : std::as_const(wanted)) {
            if (!made.contains(name))
                throw ProgramError(QStringLiteral("no supplied sound is called %1").arg(name));
        }
    } catch (const ProgramError& e) {
        std::fprintf(stderr, "make_sounds: %s\n", e.what());
        return 1;
    }
    return 0;
}
