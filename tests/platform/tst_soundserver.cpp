#include "platform/PulsePlayback.h"
#include "platform/QtSoundOutput.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <functional>
#include <memory>

using namespace SoundMeasure;

// Sound output against an audio server of the test's own, which the test kills as a crash would.
class TestSoundServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void serverBackAfterQtGaveUp_data();
    void serverBackAfterQtGaveUp();
    void directPlayIsHeardToItsEnd();
    void cancelledDirectPlayFallsSilent();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
};

namespace {

PcmSound tone(int ms)
{
    PcmSound sound;
    const qint64 frames = qint64(sound.sampleRate) * ms / 1000;
    sound.samples.resize(frames * 2);
    auto* s = reinterpret_cast<qint16*>(sound.samples.data());
    for (qint64 i = 0; i < frames; ++i)
        s[i] = qint16(12000 * std::sin(2 * M_PI * 440 * double(i) / sound.sampleRate));
    return sound;
}

double heardSeconds(const PcmSound& recording)
{
    return audibleSeconds(envelope(recording));
}

struct Heard
{
    double seconds = 0;
    qint64 endedAfterMs = -1; // -1: finished() never came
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
    if (finished.wait(10000))
        heard.endedAfterMs = playing.elapsed();
    QTest::qWait(300);
    heard.seconds = heardSeconds(recording.stop());
    return heard;
}

// The whole sound is heard, and its end is reported once the tail has played, not when the data was handed
// over.
void verifyHeardInFull(const Heard& heard, int ms)
{
    QVERIFY2(qAbs(heard.seconds * 1000 - ms) < 200,
        qPrintable(QStringLiteral("heard %1 s of a %2 ms sound").arg(heard.seconds).arg(ms)));
    QVERIFY2(heard.endedAfterMs >= ms - 60,
        qPrintable(QStringLiteral("ended after %1 ms").arg(heard.endedAfterMs)));
}

} // namespace

void TestSoundServer::initTestCase()
{
    m_server = std::make_unique<PrivateAudioServer>();
    if (!m_server->start() || !MonitorRecording::serverAvailable())
        QSKIP("no audio server can be started here (pulseaudio)");
}

void TestSoundServer::serverBackAfterQtGaveUp_data()
{
    QTest::addColumn<int>("awayMs");
    // Qt 6.4 tries to reconnect once, three seconds after it lost the server.
    QTest::newRow("back at once") << 0;
    QTest::newRow("back after Qt gave up") << 6000;
}

// A sound played after the server came back is heard in full and ends when it has been heard.
void TestSoundServer::serverBackAfterQtGaveUp()
{
    QFETCH(int, awayMs);
    QtSoundOutput output;
    QSignalSpy finished(&output, &SoundOutput::finished);
    output.play(tone(300));
    QVERIFY(finished.wait(5000));

    m_server->kill();
    QTest::qWait(awayMs);
    QVERIFY(m_server->start());
    QTest::qWait(500);

    verifyHeardInFull(recordPlay([&] { output.play(tone(1500)); }, finished), 1500);
}

void TestSoundServer::directPlayIsHeardToItsEnd()
{
    PulsePlayback playback;
    QSignalSpy finished(&playback, &PulsePlayback::finished);
    verifyHeardInFull(recordPlay([&] { playback.play(tone(1000)); }, finished), 1000);
    QCOMPARE(finished.first().first().toBool(), true);
}

void TestSoundServer::cancelledDirectPlayFallsSilent()
{
    PulsePlayback playback;
    QSignalSpy finished(&playback, &PulsePlayback::finished);
    MonitorRecording recording;
    QVERIFY(recording.start());
    playback.play(tone(4000));
    QTest::qWait(800);
    playback.cancel();
    QTest::qWait(1500);
    const double heard = heardSeconds(recording.stop());
    QVERIFY2(heard > 0.3 && heard < 1.5, qPrintable(QStringLiteral("heard %1 s").arg(heard)));
    QCOMPARE(finished.size(), 0);

    // A new play after a cancel reports only its own end.
    playback.play(tone(200));
    QVERIFY(finished.wait(5000));
    QTest::qWait(500);
    QCOMPARE(finished.size(), 1);
}

QTEST_GUILESS_MAIN(TestSoundServer)

#include "tst_soundserver.moc"
