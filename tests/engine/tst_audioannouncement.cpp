/*
 * Plays Announcement 4 through the real queue onto a live audio server and records what comes out
 * of the null sink's monitor, once with the recorded female voice and once with text to speech.
 * fields() builds settings with the cue on, and MinuteScheduler::soundingSteps turns them into
 * Announcement 4's steps. The recording's loudness envelope is then checked against the expected
 * length and against the envelopes of bell-then-voice and voice-then-bell to confirm the order.
 */
#include "engine/AnnouncementQueue.h"
#include "engine/Catalogue.h"
#include "engine/MinuteScheduler.h"
#include "engine/SoundLibrary.h"
#include "platform/Clock.h"
#include "platform/EspeakSpeech.h"
#include "platform/PulseSoundOutput.h"
#include "support/MonitorRecording.h"

#include <QSignalSpy>
#include <QTest>

using namespace SoundMeasure;

// Announcement 4 sounded on a real audio server, recorded from the null sink's monitor.
class TestAudioAnnouncement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cueThenAnnouncementInOrder_data();
    void cueThenAnnouncementInOrder();

private:
    BroadcastFields fields() const;
};

void TestAudioAnnouncement::initTestCase()
{
    // Skips the whole test case rather than failing when no server is reachable.
    if (!MonitorRecording::serverAvailable())
        QSKIP("no audio server (scripts/audio-server start)");
}

BroadcastFields TestAudioAnnouncement::fields() const
{
    BroadcastFields f;
    f.s0 = QStringLiteral("ringing.wav");
    f.s00 = QStringLiteral("whistling.wav");
    f.fringing = true;
    f.str04 = Catalogue::defaultText(4);
    // selectVoiceSet fills the voice fields for the chosen set, among them f.s4, which is read
    // below.
    Catalogue::selectVoiceSet(f, Catalogue::FemaleCode);
    return f;
}

void TestAudioAnnouncement::cueThenAnnouncementInOrder_data()
{
    QTest::addColumn<bool>("tts");
    QTest::newRow("female voice file") << false;
    QTest::newRow("text to speech") << true;
}

void TestAudioAnnouncement::cueThenAnnouncementInOrder()
{
    QFETCH(bool, tts);
    BroadcastFields f = fields();
    if (tts)
        Catalogue::selectVoiceSet(f, Catalogue::TtsCode);

    SoundLibrary library(QStringList { QStringLiteral(LZ_BIN_DIR) });
    EspeakSpeech speech;
    QVERIFY(speech.isAvailable());
    PulseSoundOutput output;
    const SystemClock clock;
    AnnouncementQueue queue(clock, &output, &speech, &library);

    const PcmSound bell = library.sound(f.s0);
    // The expected voice: for text to speech it is rendered directly from the same text the queue
    // will speak.
    const PcmSound voice = tts ? *speech.synthesize(f.str04) : library.sound(f.s4);

    MonitorRecording recording;
    QVERIFY(recording.start());
    QSignalSpy idle(&queue, &AnnouncementQueue::idle);
    queue.enqueue(MinuteScheduler::soundingSteps(f, 4));
    QVERIFY(idle.wait(20000));
    // Lets the last of the sound reach the monitor before the recording stops.
    QTest::qWait(400);
    const PcmSound heard = recording.stop();
    QVERIFY(heard.durationMs() > 1000);

    const auto heardEnvelope = envelope(heard);
    // The sum of the two lengths, e.g. a 3000 ms bell and a 5000 ms voice give 8.0 s; what was
    // heard must come within 0.5 s of it.
    const double expectedSeconds = (bell.durationMs() + voice.durationMs()) / 1000.0;
    const double audible = audibleSeconds(heardEnvelope);
    QVERIFY2(qAbs(audible - expectedSeconds) < 0.5,
        qPrintable(QStringLiteral("heard %1 s, expected %2 s").arg(audible).arg(expectedSeconds)));

    const double inOrder = bestCorrelation(heardEnvelope, envelope(concatenate(bell, voice)));
    const double swapped = bestCorrelation(heardEnvelope, envelope(concatenate(voice, bell)));
    qInfo("heard %.2f s of %.2f s; bell then voice %.3f, voice then bell %.3f", audible, expectedSeconds,
        inOrder, swapped);
    // Bell-then-voice must correlate above 0.75 and beat the swapped order by more than 0.3.
    QVERIFY2(inOrder > 0.75 && inOrder > swapped + 0.3,
        qPrintable(QStringLiteral("bell then voice %1, voice then bell %2").arg(inOrder).arg(swapped)));
}

QTEST_GUILESS_MAIN(TestAudioAnnouncement)
#include "tst_audioannouncement.moc"
