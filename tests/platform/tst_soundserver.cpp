#include "platform/MediaPlayer.h"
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

// Sound output against an audio server of the test's own, which the test kills as a crash would, or freezes
// (SIGSTOP) as a hung server would be.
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

// The whole sound is heard and reported so, and its end is reported once the tail has played, not when the data
// was handed over.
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

} // namespace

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

// A frozen server answers nothing, takes new connections and never completes them. Plays end as not heard within
// their start timeout, the caller's event loop runs on meanwhile, and once the server runs again the next play is
// heard.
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
        QVERIFY2(playing.elapsed() < 500, qPrintable(QStringLiteral("play() took %1 ms").arg(playing.elapsed())));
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
        outcome == PlayOutcome::Heard ? "heard" : outcome == PlayOutcome::Cut ? "cut" : "not heard",
        playing.elapsed(), heard);
    QVERIFY(outcome != PlayOutcome::NotHeard);
    if (outcome == PlayOutcome::Heard)
        QVERIFY2(heard * 1000 > SoundMs - 200, qPrintable(QStringLiteral("heard %1 s").arg(heard)));

    verifyHeardInFull(recordPlay([&] { output.play(tone(1500)); }, finished), 1500);
}

// The recorded instructions' player plays through the same output: a frozen server does not hold it up either.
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

QTEST_GUILESS_MAIN(TestSoundServer)

#include "tst_soundserver.moc"
