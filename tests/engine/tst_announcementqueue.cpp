#include "engine/AnnouncementQueue.h"
#include "engine/SoundLibrary.h"
#include "support/FakeAudio.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture {
    QTemporaryDir dir;
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    SoundLibrary library { dir.path() };
    AnnouncementQueue queue { &output, &speech, &library };
    QList<SoundStep> started;

    Fixture()
    {
        QObject::connect(&queue, &AnnouncementQueue::stepStarted, [this](const SoundStep& s) { started << s; });
        writeTone("ringing.wav", 100);
        writeTone("c04.wav", 300);
    }
    void writeTone(const QString& name, int ms)
    {
        WavFormat format;
        QByteArray data(format.bytesPerSecond() * ms / 1000, '\x10');
        WavFile::write(dir.filePath(name), format, data);
    }
};

} // namespace

class TestAnnouncementQueue : public QObject {
    Q_OBJECT
private slots:
    void itemsPlayInOrderEachStepToItsEnd();
    void longAnnouncementDelaysButLosesNothing();
    void speechFailureEndsItsBatchOnly();
    void announcementCutsAReadingShortAndGoesFirst();
    void announcementDuringSpeechRenderingOfAReading();
    void missingOrBrokenFileGivesTheDefaultSound();
    void changedFileIsReadAgain();
};

void TestAnnouncementQueue::itemsPlayInOrderEachStepToItsEnd()
{
    Fixture f;
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    f.queue.enqueue({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav") });
    f.queue.enqueue({ SoundStep::file("whistling.wav"), SoundStep::speech("考生停止答题") });
    QVERIFY(!f.queue.isIdle());
    QVERIFY(idle.wait(2000));
    QCOMPARE(f.started,
             QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav"),
                                SoundStep::file("whistling.wav"), SoundStep::speech("考生停止答题") }));
    QCOMPARE(f.output.played.size(), 4);
    QCOMPARE(f.output.played[0].durationMs(), 100);
    QCOMPARE(f.output.played[1].durationMs(), 300);
    QCOMPARE(f.speech.spoken(), QStringList { "考生停止答题" });
    QVERIFY(f.queue.isIdle());
}

void TestAnnouncementQueue::longAnnouncementDelaysButLosesNothing()
{
    Fixture f;
    f.output.holdSounds = true;
    f.queue.enqueue({ SoundStep::file("c04.wav") }, f.queue.newBatch());
    // The next minute's Announcements fall due while the first one is still playing.
    const int minute2 = f.queue.newBatch();
    f.queue.enqueue({ SoundStep::file("ringing.wav") }, minute2);
    f.queue.enqueue({ SoundStep::file("c05.wav") }, minute2);
    QTest::qWait(50);
    QCOMPARE(f.started.size(), 1);
    QCOMPARE(f.queue.pendingCount(), 3);
    for (int i = 0; i < 3; ++i) {
        f.output.finish();
        QTest::qWait(10);
    }
    QCOMPARE(f.started,
             QList<SoundStep>({ SoundStep::file("c04.wav"), SoundStep::file("ringing.wav"), SoundStep::file("c05.wav") }));
    QVERIFY(f.queue.isIdle());
}

void TestAnnouncementQueue::speechFailureEndsItsBatchOnly()
{
    Fixture f;
    f.speech.failure = QStringLiteral("speech engine failed");
    QSignalSpy failed(&f.queue, &AnnouncementQueue::failed);
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    const int minute = f.queue.newBatch();
    f.queue.enqueue({ SoundStep::file("ringing.wav"), SoundStep::speech("A") }, minute);
    f.queue.enqueue({ SoundStep::speech("B") }, minute);
    f.queue.enqueue({ SoundStep::file("c04.wav") }, f.queue.newBatch());
    QVERIFY(idle.wait(2000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("speech engine failed"));
    QCOMPARE(f.speech.spoken(), QStringList { "A" });
    QCOMPARE(f.started,
             QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::speech("A"), SoundStep::file("c04.wav") }));
}

void TestAnnouncementQueue::announcementCutsAReadingShortAndGoesFirst()
{
    using Priority = AnnouncementQueue::Priority;
    Fixture f;
    f.output.holdSounds = true;
    QSignalSpy finishedItems(&f.queue, &AnnouncementQueue::itemFinished);
    const int reading = f.queue.enqueue({ SoundStep::file("c04.wav") });       // a long reading, playing
    const int test = f.queue.enqueue({ SoundStep::file("whistling.wav") });    // a speech test, waiting
    QTest::qWait(20);
    const int bell = f.queue.enqueue({ SoundStep::file("ringing.wav") }, 1, Priority::Announcement);
    const int voice = f.queue.enqueue({ SoundStep::file("c05.wav") }, 1, Priority::Announcement);
    QTest::qWait(20);
    QCOMPARE(finishedItems.size(), 1);
    QCOMPARE(finishedItems.first().first().toInt(), reading); // cut short, not resumed
    for (int i = 0; i < 3; ++i) {
        f.output.finish();
        QTest::qWait(10);
    }
    QCOMPARE(f.started,
             QList<SoundStep>({ SoundStep::file("c04.wav"), SoundStep::file("ringing.wav"), SoundStep::file("c05.wav"),
                                SoundStep::file("whistling.wav") }));
    QList<int> order;
    for (const auto& args : finishedItems)
        order << args.first().toInt();
    QCOMPARE(order, QList<int>({ reading, bell, voice, test }));
    QVERIFY(f.queue.isIdle());
}

void TestAnnouncementQueue::announcementDuringSpeechRenderingOfAReading()
{
    Fixture f;
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    f.queue.enqueue({ SoundStep::speech("各位考生请注意") });
    // Due before the reading's speech is even rendered: the rendering is thrown away.
    f.queue.enqueue({ SoundStep::file("ringing.wav") }, 1, AnnouncementQueue::Priority::Announcement);
    QVERIFY(idle.wait(2000));
    QCOMPARE(f.started, QList<SoundStep>({ SoundStep::speech("各位考生请注意"), SoundStep::file("ringing.wav") }));
    QCOMPARE(f.output.played.size(), 1);
    QCOMPARE(f.output.played.first().durationMs(), 100);
}

void TestAnnouncementQueue::missingOrBrokenFileGivesTheDefaultSound()
{
    Fixture f;
    QFile broken(f.dir.filePath("e01.wav"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF\xff\xff\xff\x7fWAVEfmt garbage");
    broken.close();
    QDir(f.dir.path()).mkdir("c01.wav"); // a directory where a sound file should be
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    f.queue.enqueue({ SoundStep::file("missing.wav"), SoundStep::file("e01.wav"), SoundStep::file("c01.wav") });
    QVERIFY(idle.wait(2000));
    QCOMPARE(f.output.played.size(), 3);
    for (const PcmSound& sound : f.output.played)
        QCOMPARE(sound.samples, SoundLibrary::defaultSound().samples);
}

void TestAnnouncementQueue::changedFileIsReadAgain()
{
    Fixture f;
    QCOMPARE(f.library.sound("c04.wav").durationMs(), 300);
    QTest::qWait(20); // a new modification time
    f.writeTone("c04.wav", 700);
    QCOMPARE(f.library.sound("c04.wav").durationMs(), 700);
}

QTEST_GUILESS_MAIN(TestAnnouncementQueue)
#include "tst_announcementqueue.moc"
