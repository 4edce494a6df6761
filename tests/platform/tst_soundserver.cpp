#include "platform/MediaPlayer.h"
#include "platform/PcmConvert.h"
#include "platform/PulseSoundInput.h"
#include "platform/PulseSoundOutput.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

using namespace SoundMeasure;

// Sound output and input against an audio server of the test's own, which the test kills as a crash would, or
// freezes (SIGSTOP) as a hung server would be.
class TestSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void heardToItsEnd_data();
    void heardToItsEnd();
    void stopCutsAtOnce();
    void serverKilled_data();
    void serverKilled();
    void serverFrozen();
    void serverFrozenInTheMiddleOfASound();
    void playerUnderAFrozenServer();
    void recordingHearsWhatIsPlayed_data();
    void recordingHearsWhatIsPlayed();
    void recordingUnderAFrozenServer_data();
    void recordingUnderAFrozenServer();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
};

namespace {

PcmSound tone(int ms, int sampleRate = 22050, int channels = 1)
{
    PcmSound sound;
    sound.sampleRate = sampleRate;
    sound.channels = channels;
    const qint64 frames = qint64(sampleRate) * ms / 1000;
    sound.samples.resize(frames * 2 * channels);
    auto* s = reinterpret_cast<qint16*>(sound.samples.data());
    for (qint64 i = 0; i < frames * channels; ++i)
        s[i] = qint16(12000 * std::sin(2 * M_PI * 440 * double(i / channels) / sampleRate));
    return sound;
}

PlayOutcome outcomeOf(const QSignalSpy& finished)
{
    return finished.last().first().value<PlayOutcome>();
}

struct Heard
{
    double seconds = 0;
    qint64 endedAfterMs = -1; // -1: finished() never came
    PlayOutcome outcome = PlayOutcome::NotHeard;
};

// Records the server's monitor while `play` sounds, until `finished` reports the end.
Heard recordPlay(const std::function<void()>& play, QSignalSpy& finished)
{
    MonitorRecording recording;
    if (!recording.start())
        return {};
    QElapsedTimer playing;
    playing.start();
    play();
    Heard heard;
    if (finished.wait(15000)) {
        heard.endedAfterMs = playing.elapsed();
        heard.outcome = outcomeOf(finished);
    }
    QTest::qWait(300);
    heard.seconds = audibleSeconds(envelope(recording.stop()));
    return heard;
}

// The whole sound is heard and reported so, and its end is reported once the tail has played, not when the
// data was handed over.
void verifyHeardInFull(const Heard& heard, int ms)
{
    QCOMPARE(heard.outcome, PlayOutcome::Heard);
    QVERIFY2(qAbs(heard.seconds * 1000 - ms) < 200,
        qPrintable(QStringLiteral("heard %1 s of a %2 ms sound").arg(heard.seconds).arg(ms)));
    QVERIFY2(heard.endedAfterMs >= ms - 60,
        qPrintable(QStringLiteral("ended after %1 ms").arg(heard.endedAfterMs)));
}

// Counts the turns of the event loop's timers while a test waits: a blocked loop counts none.
class LoopProbe
{
public:
    LoopProbe()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_ticks; });
        m_timer.start(100);
        m_running.start();
    }
    // Whether the loop ran at least every half second or so since the probe began.
    bool kept() const { return m_ticks >= m_running.elapsed() / 500; }
    QString report() const
    {
        return QStringLiteral("%1 timer ticks in %2 ms").arg(m_ticks).arg(m_running.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_running;
    qint64 m_ticks = 0;
};

// Interleaved channels averaged into one.
PcmSound mono(const PcmSound& sound)
{
    if (sound.channels == 1)
        return sound;
    PcmSound out;
    out.sampleRate = sound.sampleRate;
    out.samples.resize(sound.frameCount() * 2);
    const auto* in = reinterpret_cast<const qint16*>(sound.samples.constData());
    auto* o = reinterpret_cast<qint16*>(out.samples.data());
    for (qint64 f = 0; f < sound.frameCount(); ++f) {
        int sum = 0;
        for (int c = 0; c < sound.channels; ++c)
            sum += in[f * sound.channels + c];
        o[f] = qint16(sum / sound.channels);
    }
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records into `target` after the template's sound while `output` plays a second of tone into the sink, whose
// monitor is the default input; saves and checks that the file holds the template, then the tone.
void verifyRecordsTheTone(MediaPlayer& player, const QString& target, const QByteArray& templateFile)
{
    const auto templateWav = WavFile::parse(templateFile);
    QVERIFY(templateWav);
    QSignalSpy failed(&player, &MediaPlayer::recordingFailed);
    QVERIFY(player.startRecording());
    // The template copy is written once the input delivers.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(target), templateFile, PulseSoundInput::StartTimeoutMs);
    QTest::qWait(300);
    PulseSoundOutput output;
    QSignalSpy played(&output, &SoundOutput::finished);
    output.play(tone(1000, 44100));
    QVERIFY(played.wait(5000));
    QCOMPARE(outcomeOf(played), PlayOutcome::Heard);
    QTest::qWait(300);
    QCOMPARE(player.mode(), MediaPlayer::Mode::Recording);
    QVERIFY2(
        player.length() > templateWav->durationMs() + 1200, qPrintable(QString::number(player.length())));
    QString error;
    QVERIFY2(player.save(&error), qPrintable(error));
    QVERIFY(failed.isEmpty());

    const auto saved = WavFile::read(target);
    QVERIFY(saved);
    QCOMPARE(saved->format, templateWav->format);
    QVERIFY(saved->data.startsWith(templateWav->data));
    const WavData recorded { saved->format, saved->data.mid(templateWav->data.size()) };
    const double heard = audibleSeconds(envelope(mono(WavFile::toPcm16(recorded))));
    QVERIFY2(qAbs(heard - 1.0) < 0.25, qPrintable(QStringLiteral("%1 s of tone recorded").arg(heard)));
    QCOMPARE(player.length(), saved->durationMs());
}

WavFormat waveFormat(int tag, int channels, int rate, int bits)
{
    WavFormat format;
    format.formatTag = tag;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = bits;
    return format;
}

} // namespace

Q_DECLARE_METATYPE(WavFormat)

void TestSoundServer::initTestCase()
{
    m_server = std::make_unique<PrivateAudioServer>();
    if (!m_server->start() || !MonitorRecording::serverAvailable())
        QSKIP("no audio server can be started here (pulseaudio)");
}

// A test that failed halfway leaves a running server for the next one.
void TestSoundServer::cleanup()
{
    m_server->resume();
    if (!MonitorRecording::serverAvailable())
        QVERIFY(m_server->start());
}

void TestSoundServer::heardToItsEnd_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("sampleRate");
    QTest::addColumn<int>("channels");
    QTest::newRow("shorter than the server's buffer") << 60 << 22050 << 1;
    QTest::newRow("a second") << 1000 << 22050 << 1;
    QTest::newRow("stereo at 44.1 kHz") << 1500 << 44100 << 2;
}

void TestSoundServer::heardToItsEnd()
{
    QFETCH(int, ms);
    QFETCH(int, sampleRate);
    QFETCH(int, channels);
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    verifyHeardInFull(recordPlay([&] { output.play(tone(ms, sampleRate, channels)); }, finished), ms);
    // The connection stays open for the next play.
    verifyHeardInFull(recordPlay([&] { output.play(tone(ms, sampleRate, channels)); }, finished), ms);
    QCOMPARE(finished.size(), 2);
}

void TestSoundServer::stopCutsAtOnce()
{
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    MonitorRecording recording;
    QVERIFY(recording.start());
    output.play(tone(4000));
    QTest::qWait(800);
    output.stop();
    QCOMPARE(finished.size(), 0); // never from inside stop()
    QVERIFY(!output.isPlaying());
    QVERIFY(finished.wait(1000));
    QCOMPARE(outcomeOf(finished), PlayOutcome::Cut);
    QTest::qWait(1500);
    const double heard = audibleSeconds(envelope(recording.stop()));
    QVERIFY2(heard > 0.3 && heard < 1.3, qPrintable(QStringLiteral("heard %1 s").arg(heard)));

    // A play that replaces one still playing ends it as cut; each reports once.
    finished.clear();
    output.play(tone(3000));
    QTest::qWait(300);
    output.play(tone(500));
    QVERIFY(finished.wait(1000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(outcomeOf(finished), PlayOutcome::Cut);
    QVERIFY(finished.wait(3000));
    QCOMPARE(outcomeOf(finished), PlayOutcome::Heard);
    QTest::qWait(200);
    QCOMPARE(finished.size(), 2);
}

void TestSoundServer::serverKilled_data()
{
    QTest::addColumn<bool>("duringAPlay");
    QTest::addColumn<int>("awayMs");
    QTest::newRow("during a play, back at once") << true << 0;
    QTest::newRow("between plays, back at once") << false << 0;
    QTest::newRow("between plays, back after 6 s") << false << 6000;
}

// A play the kill interrupts ends at once as cut; a sound played after the server came back is heard in full.
void TestSoundServer::serverKilled()
{
    QFETCH(bool, duringAPlay);
    QFETCH(int, awayMs);
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    if (duringAPlay) {
        output.play(tone(3000));
        QTest::qWait(800);
        QElapsedTimer sinceKill;
        sinceKill.start();
        m_server->kill();
        QVERIFY(finished.wait(2000));
        QCOMPARE(outcomeOf(finished), PlayOutcome::Cut);
        qInfo("cut %lld ms after the kill", sinceKill.elapsed());
    } else {
        output.play(tone(300));
        QVERIFY(finished.wait(5000));
        m_server->kill();
    }
    QTest::qWait(awayMs);

    // While the server is away a play ends at once.
    output.play(tone(2000));
    QVERIFY(finished.wait(2000));
    QCOMPARE(outcomeOf(finished), PlayOutcome::NotHeard);

    QVERIFY(m_server->start());
    verifyHeardInFull(recordPlay([&] { output.play(tone(1500)); }, finished), 1500);
}

// A frozen server answers nothing, takes new connections and never completes them. Plays end as not heard
// within their start timeout, the caller's event loop runs on meanwhile, and once the server runs again the
// next play is heard.
void TestSoundServer::serverFrozen()
{
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    output.play(tone(200));
    QVERIFY(finished.wait(5000)); // the connection is open and has been used

    m_server->freeze();
    // The connection the output holds, then a fresh one the frozen server never completes.
    for (int play = 0; play < 2; ++play) {
        const LoopProbe probe;
        QElapsedTimer playing;
        playing.start();
        output.play(tone(3000));
        QVERIFY2(
            playing.elapsed() < 500, qPrintable(QStringLiteral("play() took %1 ms").arg(playing.elapsed())));
        QVERIFY(finished.wait(PulseSoundOutput::StartTimeoutMs + 3000));
        QCOMPARE(outcomeOf(finished), PlayOutcome::NotHeard);
        QVERIFY2(playing.elapsed() >= PulseSoundOutput::StartTimeoutMs - 100,
            qPrintable(QStringLiteral("ended after %1 ms").arg(playing.elapsed())));
        QVERIFY2(probe.kept(), qPrintable(probe.report()));
    }
    // A play stopped while it waits for the frozen server ends at once.
    output.play(tone(3000));
    QTest::qWait(200);
    output.stop();
    QVERIFY(finished.wait(1000));
    QCOMPARE(outcomeOf(finished), PlayOutcome::Cut);

    m_server->resume();
    QTest::qWait(300);
    verifyHeardInFull(recordPlay([&] { output.play(tone(1500)); }, finished), 1500);
}

// Frozen for five seconds while a sound plays: the play ends, as heard only when all of it was heard, and the
// next play is heard in full.
void TestSoundServer::serverFrozenInTheMiddleOfASound()
{
    constexpr int SoundMs = 3000;
    constexpr int FrozenMs = 5000;
    PulseSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    MonitorRecording recording;
    QVERIFY(recording.start());
    const LoopProbe probe;
    QElapsedTimer playing;
    playing.start();
    output.play(tone(SoundMs));
    QTest::qWait(1000);
    m_server->freeze();
    QTest::qWait(FrozenMs);
    QVERIFY2(probe.kept(), qPrintable(probe.report()));
    m_server->resume();
    QVERIFY(finished.wait(SoundMs + 5000 + 3000));
    const PlayOutcome outcome = outcomeOf(finished);
    QTest::qWait(300);
    const double heard = audibleSeconds(envelope(recording.stop()));
    qInfo("ended %s after %lld ms; %.2f s audible on the monitor",
        outcome == PlayOutcome::Heard     ? "heard"
            : outcome == PlayOutcome::Cut ? "cut"
                                          : "not heard",
        playing.elapsed(), heard);
    QVERIFY(outcome != PlayOutcome::NotHeard);
    if (outcome == PlayOutcome::Heard)
        QVERIFY2(heard * 1000 > SoundMs - 200, qPrintable(QStringLiteral("heard %1 s").arg(heard)));

    verifyHeardInFull(recordPlay([&] { output.play(tone(1500)); }, finished), 1500);
}

// The recorded instructions' player plays through the same output: a frozen server does not hold it up
// either.
void TestSoundServer::playerUnderAFrozenServer()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("beforeexam.wav"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(WavFile::build(tone(3000))) > 0);
    file.close();
    MediaPlayer player;
    QVERIFY(player.open(path));
    QSignalSpy ended(&player, &MediaPlayer::notify);

    m_server->freeze();
    const LoopProbe probe;
    QElapsedTimer playing;
    playing.start();
    player.play();
    QVERIFY2(playing.elapsed() < 500, qPrintable(QStringLiteral("play() took %1 ms").arg(playing.elapsed())));
    QCOMPARE(player.mode(), MediaPlayer::Mode::Playing);
    QVERIFY(ended.wait(PulseSoundOutput::StartTimeoutMs + 3000));
    QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
    QVERIFY2(probe.kept(), qPrintable(probe.report()));
    m_server->resume();
    QTest::qWait(300);

    // Once the server runs again it plays, from the position set.
    player.setPosition(1000);
    player.play();
    QVERIFY(QTest::qWaitFor([&] { return player.position() >= 1500; }, 5000));
    QVERIFY(ended.wait(5000));
    QCOMPARE(player.position(), player.length());
}

// The recording follows the template's sound in the template's own format, whichever that is; the server
// captures most formats directly, 64-bit float through 16-bit.
void TestSoundServer::recordingHearsWhatIsPlayed_data()
{
    QTest::addColumn<WavFormat>("format");
    QTest::newRow("16-bit mono 22050 Hz") << waveFormat(1, 1, 22050, 16);
    QTest::newRow("8-bit mono 11025 Hz") << waveFormat(1, 1, 11025, 8);
    QTest::newRow("24-bit stereo 48000 Hz") << waveFormat(1, 2, 48000, 24);
    QTest::newRow("32-bit float mono 44100 Hz") << waveFormat(3, 1, 44100, 32);
    QTest::newRow("64-bit float mono 16000 Hz") << waveFormat(3, 1, 16000, 64);
}

void TestSoundServer::recordingHearsWhatIsPlayed()
{
    QFETCH(WavFormat, format);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("d03.wav"));
    const PcmSound silence { format.sampleRate, 1, QByteArray(format.sampleRate / 5 * 2, '\0') };
    const QByteArray templateFile = WavFile::build(
        format, PcmConvert::convert(silence.samples, waveFormat(1, 1, format.sampleRate, 16), format));
    MediaPlayer player;
    QVERIFY(player.openCopy(templateFile, target));
    verifyRecordsTheTone(player, target, templateFile);
}

// A frozen server: starting a recording returns at once, and the recording fails within its start timeout
// while the event loop runs on, leaving the target as it was and the player on its file. Once the server runs
// again the same player records. Both with the connection made before the freeze and with one the frozen
// server never completes.
void TestSoundServer::recordingUnderAFrozenServer_data()
{
    QTest::addColumn<bool>("connectedBefore");
    QTest::newRow("connected before") << true;
    QTest::newRow("connecting during") << false;
}

void TestSoundServer::recordingUnderAFrozenServer()
{
    QFETCH(bool, connectedBefore);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("beforeexam.wav"));
    const QByteArray former = WavFile::build(tone(300));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(former) > 0);
    file.close();
    const QByteArray templateFile = WavFile::build(tone(200, 16000));

    MediaPlayer player;
    QSignalSpy failed(&player, &MediaPlayer::recordingFailed);
    QVERIFY(player.openCopy(templateFile, target));
    if (connectedBefore) {
        QVERIFY(player.startRecording());
        QTRY_COMPARE_WITH_TIMEOUT(readAll(target), templateFile, PulseSoundInput::StartTimeoutMs);
        player.stop();
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(former) > 0);
        file.close();
        QVERIFY(player.openCopy(templateFile, target));
    }

    m_server->freeze();
    const LoopProbe probe;
    QElapsedTimer starting;
    starting.start();
    QVERIFY(player.startRecording());
    QVERIFY2(starting.elapsed() < 500,
        qPrintable(QStringLiteral("startRecording() took %1 ms").arg(starting.elapsed())));
    const qint64 returnedMs = starting.elapsed();
    QCOMPARE(player.mode(), MediaPlayer::Mode::Recording);
    QVERIFY(failed.wait(PulseSoundInput::StartTimeoutMs + 3000));
    qInfo("startRecording() returned after %lld ms, the recording failed after %lld ms", returnedMs,
        starting.elapsed());
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("录音设备")),
        qPrintable(failed.first().first().toString()));
    QCOMPARE(player.mode(), MediaPlayer::Mode::Stopped);
    QVERIFY2(probe.kept(), qPrintable(probe.report()));
    QVERIFY(player.save());
    QCOMPARE(readAll(target), former);

    m_server->resume();
    QTest::qWait(300);
    verifyRecordsTheTone(player, target, templateFile);
}

QTEST_GUILESS_MAIN(TestSoundServer)

#include "tst_soundserver.moc"
