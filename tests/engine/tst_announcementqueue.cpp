/*
 * Unit tests for AnnouncementQueue and SoundLibrary, run on a fake clock, a fake sound output and
 * a fake speech engine. Each test builds a fresh Fixture. The Fixture's temporary folder holds two
 * generated tones that the queue's library finds by name, and it collects every step reported by
 * stepStarted so a test can compare the order in which steps began. With output.holdSounds set, a
 * sound keeps playing until the test calls output.finish(). That lets a test enqueue more work
 * while something plays and then release the sounds one at a time, with short waits in between.
 * The data-driven speechPieces test checks the static sentence splitter on its own, without a
 * queue.
 */
#include "engine/AnnouncementQueue.h"
#include "engine/SoundLibrary.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    // Members are built in declaration order, so dir exists before its path is handed to the
    // library; the queue comes last because it takes the clock and pointers to output, speech and
    // library, and being destroyed first it never outlives them.
    SoundLibrary library { QStringList { dir.path() } };
    FakeClock clock;
    AnnouncementQueue queue { clock, &output, &speech, &library };
    QList<SoundStep> started;

    Fixture()
    {
        QObject::connect(
            &queue, &AnnouncementQueue::stepStarted, [this](const SoundStep& s) { started << s; });
        // The two tones differ in length (100 ms and 300 ms), so a played sound's duration shows
        // which file it came from; whistling.wav and c05.wav are never written, so the library
        // falls back to its default sound for them.
        writeTone("ringing.wav", 100);
        writeTone("c04.wav", 300);
    }
    void writeTone(const QString& name, int ms)
    {
        WavFormat format;
        // Multiplying before dividing keeps the byte count exact for whole milliseconds instead of
        // truncating bytesPerSecond/1000 first.
        QByteArray data(format.bytesPerSecond() * ms / 1000, '\x10');
        WavFile::write(dir.filePath(name), format, data);
    }
};

} // namespace

class TestAnnouncementQueue : public QObject
{
    Q_OBJECT
private slots:
    void itemsPlayInOrderEachStepToItsEnd();
    void longAnnouncementDelaysButLosesNothing();
    void speechFailureEndsItsBatchOnly();
    void announcementCutsAReadingShortAndGoesFirst();
    void announcementDuringSpeechRenderingOfAReading();
    void longReadingIsRenderedPieceByPieceAndHeardWhole();
    void announcementAbandonsTheRenderingOfAReading();
    void cancelEndsReadingsButNoAnnouncement();
    void speechPieces_data();
    void speechPieces();
    void missingOrBrokenFileGivesTheDefaultSound();
    void changedFileIsReadAgain();
    void firstFolderHoldingTheFileWins();
};

void TestAnnouncementQueue::itemsPlayInOrderEachStepToItsEnd()
{
    Fixture f;
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    // Two enqueue calls without a batch number; the four steps must still begin in enqueue order
    // and each must run to its end.
    f.queue.enqueue({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav") });
    f.queue.enqueue({ SoundStep::file("whistling.wav"), SoundStep::speech("考生停止答题") });
    QVERIFY(!f.queue.isIdle());
    QVERIFY(idle.wait(2000));
    QCOMPARE(f.started,
        QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav"),
            SoundStep::file("whistling.wav"), SoundStep::speech("考生停止答题") }));
    QCOMPARE(f.output.played.size(), 4);
    // The durations prove each file was played whole rather than cut: 100 ms for ringing.wav, 300
    // ms for c04.wav.
    QCOMPARE(f.output.played[0].durationMs(), 100);
    QCOMPARE(f.output.played[1].durationMs(), 300);
    QCOMPARE(f.speech.spoken(), QStringList { "考生停止答题" });
    QVERIFY(f.queue.isIdle());
}

void TestAnnouncementQueue::longAnnouncementDelaysButLosesNothing()
{
    Fixture f;
    f.output.holdSounds = true;
    // The first item gets a batch of its own; the next two share a second batch, like two
    // Announcements due in the same later minute.
    f.queue.enqueue({ SoundStep::file("c04.wav") }, f.queue.newBatch());
    // The next minute's Announcements fall due while the first one is still playing.
    const int minute2 = f.queue.newBatch();
    f.queue.enqueue({ SoundStep::file("ringing.wav") }, minute2);
    f.queue.enqueue({ SoundStep::file("c05.wav") }, minute2);
    QTest::qWait(50);
    QCOMPARE(f.started.size(), 1);
    // pendingCount counts the item still playing along with the two waiting ones: 1 + 2 = 3.
    QCOMPARE(f.queue.pendingCount(), 3);
    for (int i = 0; i < 3; ++i) {
        f.output.finish();
        QTest::qWait(10);
    }
    QCOMPARE(f.started,
        QList<SoundStep>(
            { SoundStep::file("c04.wav"), SoundStep::file("ringing.wav"), SoundStep::file("c05.wav") }));
    QVERIFY(f.queue.isIdle());
}

void TestAnnouncementQueue::speechFailureEndsItsBatchOnly()
{
    Fixture f;
    // Every speech step now fails with this message.
    f.speech.failure = QStringLiteral("speech engine failed");
    QSignalSpy failed(&f.queue, &AnnouncementQueue::failed);
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    const int minute = f.queue.newBatch();
    // Batch "minute" holds ringing plus speech A, then speech B; a separate batch holds c04. The
    // failure of A must drop B from its batch but leave the next batch alone.
    f.queue.enqueue({ SoundStep::file("ringing.wav"), SoundStep::speech("A") }, minute);
    f.queue.enqueue({ SoundStep::speech("B") }, minute);
    f.queue.enqueue({ SoundStep::file("c04.wav") }, f.queue.newBatch());
    QVERIFY(idle.wait(2000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("speech engine failed"));
    QCOMPARE(f.speech.spoken(), QStringList { "A" });
    // speech("A") appears among the started steps although its rendering failed, so stepStarted is
    // emitted before the speech is rendered.
    QCOMPARE(f.started,
        QList<SoundStep>(
            { SoundStep::file("ringing.wav"), SoundStep::speech("A"), SoundStep::file("c04.wav") }));
}

void TestAnnouncementQueue::announcementCutsAReadingShortAndGoesFirst()
{
    using Priority = AnnouncementQueue::Priority;
    Fixture f;
    f.output.holdSounds = true;
    QSignalSpy finishedItems(&f.queue, &AnnouncementQueue::itemFinished);
    // Both items are enqueued at the default priority and take an automatic batch; only the first
    // begins playing.
    const int reading = f.queue.enqueue({ SoundStep::file("c04.wav") }); // a long reading, playing
    const int test = f.queue.enqueue({ SoundStep::file("whistling.wav") }); // a speech test, waiting
    QTest::qWait(20);
    // Announcement priority puts these ahead of the waiting test item, and enqueuing them ends the
    // playing reading straight away.
    const int bell = f.queue.enqueue({ SoundStep::file("ringing.wav") }, 1, Priority::Announcement);
    const int voice = f.queue.enqueue({ SoundStep::file("c05.wav") }, 1, Priority::Announcement);
    QTest::qWait(20);
    QCOMPARE(finishedItems.size(), 1);
    QCOMPARE(finishedItems.first().first().toInt(), reading); // cut short, not resumed
    for (int i = 0; i < 3; ++i) {
        f.output.finish();
        QTest::qWait(10);
    }
    // The speech test enqueued second is heard last, after both Announcements, and the cut reading
    // is not played again.
    QCOMPARE(f.started,
        QList<SoundStep>({ SoundStep::file("c04.wav"), SoundStep::file("ringing.wav"),
            SoundStep::file("c05.wav"), SoundStep::file("whistling.wav") }));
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
    QCOMPARE(
        f.started, QList<SoundStep>({ SoundStep::speech("各位考生请注意"), SoundStep::file("ringing.wav") }));
    // Only the bell's 100 ms sound reached the output; the reading's speech step started but
    // nothing of it was played.
    QCOMPARE(f.output.played.size(), 1);
    QCOMPARE(f.output.played.first().durationMs(), 100);
}

namespace {

// Maps each played sound back to the text the fake engine rendered it from, so tests can compare
// what was heard as text.
QStringList textsOf(const QList<PcmSound>& played)
{
    QStringList texts;
    for (const PcmSound& sound : played)
        texts << FakeSpeechEngine::textOf(sound);
    return texts;
}

} // namespace

// Each sentence is rendered while the one before plays, never further ahead, and each is heard once, in
// order.
void TestAnnouncementQueue::longReadingIsRenderedPieceByPieceAndHeardWhole()
{
    Fixture f;
    f.output.holdSounds = true;
    QSignalSpy finished(&f.queue, &AnnouncementQueue::itemFinished);
    const QStringList sentences { "第一句。", "第二句！", "第三句？", "第四句" };
    f.queue.enqueue({ SoundStep::speech(sentences.join(QString())) });
    for (qsizetype playing = 0; playing < sentences.size(); ++playing) {
        QTRY_COMPARE(f.output.played.size(), playing + 1);
        // Rendering stays exactly one sentence ahead of playback, capped at the number of
        // sentences: while sentence 0 plays, 2 are rendered; while sentence 3 plays, all 4 are.
        QTRY_COMPARE(f.speech.spoken(), sentences.mid(0, std::min(playing + 2, sentences.size())));
        // Gives the worker time to overrun before the check below proves it did not render further
        // ahead.
        QTest::qWait(20);
        QCOMPARE(f.speech.spoken().size(), std::min(playing + 2, sentences.size())); // no further ahead
        QVERIFY(finished.isEmpty());
        f.output.finish();
    }
    QTRY_VERIFY(f.queue.isIdle());
    QCOMPARE(textsOf(f.output.played), sentences);
    // The whole reading is one speech step and one item: stepStarted fires once and itemFinished
    // once, although four sounds were played.
    QCOMPARE(f.started, QList<SoundStep> { SoundStep::speech(sentences.join(QString())) });
    QCOMPARE(finished.size(), 1);
}

// An Announcement due while the reading's next sentence is being rendered stops that rendering, so that its
// own speech is rendered while its cue plays and follows the cue at once. The reading is not resumed.
void TestAnnouncementQueue::announcementAbandonsTheRenderingOfAReading()
{
    Fixture f;
    f.output.holdSounds = true;
    // The fake engine stalls on this sentence, so its rendering is still running when the
    // Announcement arrives.
    f.speech.holdText = QStringLiteral("第二句。"); // would take the worker for 10 s
    const int reading = f.queue.enqueue({ SoundStep::speech(QStringLiteral("第一句。第二句。第三句。")) });
    QTRY_COMPARE(f.speech.spoken(), QStringList({ "第一句。", "第二句。" }));

    QSignalSpy finished(&f.queue, &AnnouncementQueue::itemFinished);
    const int announcement
        = f.queue.enqueue({ SoundStep::file("ringing.wav"), SoundStep::speech("考试开始") }, 1,
            AnnouncementQueue::Priority::Announcement);
    // Checked without waiting: enqueuing the Announcement ends the reading synchronously.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), reading);
    QTRY_COMPARE(f.speech.cancelled(), QStringList { "第二句。" });
    // The second sound played is the bell's 100 ms, not the reading's second sentence.
    QTRY_COMPARE(f.output.played.size(), 2);
    QCOMPARE(f.output.played.at(1).durationMs(), 100); // the bell
    QTRY_COMPARE(
        f.speech.spoken(), QStringList({ "第一句。", "第二句。", "考试开始" })); // while the bell plays
    f.output.finish();
    QTRY_COMPARE(f.output.played.size(), 3);
    QCOMPARE(FakeSpeechEngine::textOf(f.output.played.at(2)), QStringLiteral("考试开始"));
    f.output.finish();
    QTRY_VERIFY(f.queue.isIdle());
    QCOMPARE(finished.last().first().toInt(), announcement);
    QCOMPARE(f.speech.spoken().size(), 3); // "第三句。" never
}

void TestAnnouncementQueue::cancelEndsReadingsButNoAnnouncement()
{
    Fixture f;
    f.output.holdSounds = true;
    QSignalSpy finished(&f.queue, &AnnouncementQueue::itemFinished);
    // The Announcement is enqueued first, so it starts playing; the reading and the speech test
    // wait behind it.
    const int announcement
        = f.queue.enqueue({ SoundStep::file("c04.wav") }, 1, AnnouncementQueue::Priority::Announcement);
    const int reading = f.queue.enqueue({ SoundStep::speech("第一句。第二句。") });
    const int test = f.queue.enqueue({ SoundStep::speech("测试") });

    f.queue.cancel(announcement); // ignored: it plays on
    f.queue.cancel(reading); // waiting: dropped
    // Cancelling the waiting reading reports it finished at once, while cancelling the
    // Announcement produced no signal.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().toInt(), reading);
    f.output.finish();
    QTRY_COMPARE(f.output.played.size(), 2);
    QCOMPARE(finished.at(1).first().toInt(), announcement);
    f.queue.cancel(test); // sounding: cut
    QTRY_VERIFY(f.queue.isIdle());
    QCOMPARE(finished.at(2).first().toInt(), test);
    // played.mid(1) skips the Announcement's c04 sound; the only speech heard is the test, and the
    // reading was never even rendered.
    QCOMPARE(textsOf(f.output.played.mid(1)), QStringList { "测试" });
    QCOMPARE(f.speech.spoken(), QStringList { "测试" });
    f.queue.cancel(test); // already ended
    // A second cancel of an ended item adds no itemFinished.
    QCOMPARE(finished.size(), 3);
}

void TestAnnouncementQueue::speechPieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QStringList>("pieces");
    const int max = AnnouncementQueue::MaxPieceLength;
    QTest::newRow("one sentence") << "考试开始，考生开始答题" << max
                                  << QStringList { "考试开始，考生开始答题" };
    // Empty text still yields one piece, the empty string, not an empty list.
    QTest::newRow("empty") << "" << max << QStringList { "" };
    QTest::newRow("every sentence end")
        << "第一句。第二句！第三句？第四句；end!ok?x;y" << max
        << QStringList { "第一句。", "第二句！", "第三句？", "第四句；", "end!", "ok?", "x;", "y" };
    // Closing quotation marks, repeated end marks and the blanks or line breaks after a sentence
    // end stay with that sentence's piece.
    QTest::newRow("closing marks and blanks stay with their sentence")
        << "他说：“好。”  然后呢？！\n\n下一行" << max
        << QStringList { "他说：“好。”  ", "然后呢？！\n\n", "下一行" };
    QTest::newRow("line breaks") << "甲\n乙\r\n丙\r丁" << max
                                 << QStringList { "甲\n", "乙\r\n", "丙\r", "丁" };
    // A full stop between digits does not end a sentence.
    QTest::newRow("decimal point is no end") << "还剩1.5小时。" << max << QStringList { "还剩1.5小时。" };
    // With a bound of 10, the 15-character run is cut after its last pause, the comma at position
    // 6, giving a 6-character first piece.
    QTest::newRow("long run cut after its last pause")
        << "一二三四五，六七八九十一二三四" << 10 << QStringList { "一二三四五，", "六七八九十一二三四" };
    // The blank after "aaaaaa" serves as the cut point, so the first piece is 7 characters
    // including the blank.
    QTest::newRow("long run cut after a blank")
        << "aaaaaa bbbbbbbb" << 10 << QStringList { "aaaaaa ", "bbbbbbbb" };
    // The only pause is the second character, so the run is cut at the bound instead: the first
    // piece has exactly 10 characters, "十一" is left over.
    QTest::newRow("a pause early in the run is not used")
        << "一，二三四五六七八九十一" << 10 << QStringList { "一，二三四五六七八九", "十一" };
    // Nine characters with no pause and a bound of 4 give pieces of 4, 4 and 1.
    QTest::newRow("long run without pause cut at the bound")
        << "一二三四五六七八九" << 4 << QStringList { "一二三四", "五六七八", "九" };
    // The emoji takes two UTF-16 units; a cut at 4 would split it, so the first piece stops at 3
    // and the emoji starts the next piece (3 units).
    QTest::newRow("a character outside the BMP stays whole")
        << "一二三😀四" << 4 << QStringList { "一二三", "😀四" };
    // End marks after an end mark may not grow a piece past the bound: 7 characters with a bound
    // of 4 give 4 + 3.
    QTest::newRow("a run of ends is bounded too")
        << "啊。。。。。。" << 4 << QStringList { "啊。。。", "。。。" };
}

void TestAnnouncementQueue::speechPieces()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QStringList, pieces);
    QCOMPARE(AnnouncementQueue::speechPieces(text, maxLength), pieces);
}

void TestAnnouncementQueue::missingOrBrokenFileGivesTheDefaultSound()
{
    Fixture f;
    QFile broken(f.dir.filePath("e01.wav"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // A RIFF file whose header is malformed, so that it cannot be read as a sound.
    broken.write("RIFF\xff\xff\xff\x7fWAVEfmt garbage");
    broken.close();
    QDir(f.dir.path()).mkdir("c01.wav"); // a directory where a sound file should be
    QSignalSpy idle(&f.queue, &AnnouncementQueue::idle);
    f.queue.enqueue(
        { SoundStep::file("missing.wav"), SoundStep::file("e01.wav"), SoundStep::file("c01.wav") });
    QVERIFY(idle.wait(2000));
    // All three cases (absent file, unreadable file, directory with a sound's name) still play a
    // sound, and each is the library's default one.
    QCOMPARE(f.output.played.size(), 3);
    for (const PcmSound& sound : f.output.played)
        QCOMPARE(sound.samples, SoundLibrary::defaultSound().samples);
}

void TestAnnouncementQueue::changedFileIsReadAgain()
{
    Fixture f;
    QCOMPARE(f.library.sound("c04.wav").durationMs(), 300);
    // The wait ensures the rewritten file carries a different modification time than the first
    // one.
    QTest::qWait(20); // a new modification time
    f.writeTone("c04.wav", 700);
    // The library reads the file again after the rewrite and returns the 700 ms tone instead of
    // the 300 ms one.
    QCOMPARE(f.library.sound("c04.wav").durationMs(), 700);
}

// Installed, the user's data folder comes before the program's: a recording made there during a run is played
// from then on, even one of the supplied file's size and time (a copy that kept its time); once it is gone,
// the supplied file plays again.
void TestAnnouncementQueue::firstFolderHoldingTheFileWins()
{
    Fixture f;
    QTemporaryDir user;
    // The user folder comes first in the search list; f.dir plays the part of the program's
    // supplied sounds.
    SoundLibrary library(QStringList { user.path(), f.dir.path() });
    const QByteArray supplied = library.sound("c04.wav").samples;
    QCOMPARE(supplied.size(), f.library.sound("c04.wav").samples.size());

    const QString recorded = user.filePath("c04.wav");
    WavFile::write(recorded, WavFormat {}, QByteArray(supplied.size(), '\x20'));
    QFile file(recorded);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Gives the recording the supplied file's modification time, so neither size nor time tells
    // the two apart.
    QVERIFY(file.setFileTime(
        QFileInfo(f.dir.filePath("c04.wav")).lastModified(), QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(QFileInfo(recorded).size(), QFileInfo(f.dir.filePath("c04.wav")).size());
    // The user's recording wins, while ringing.wav, absent from the user folder, still comes from
    // the second folder.
    QCOMPARE(library.sound("c04.wav").samples, QByteArray(supplied.size(), '\x20'));
    QCOMPARE(library.sound("ringing.wav").durationMs(), 100);

    QVERIFY(QFile::remove(recorded));
    // With the recording removed, the search falls through to the supplied file again.
    QCOMPARE(library.sound("c04.wav").samples, supplied);
}

QTEST_GUILESS_MAIN(TestAnnouncementQueue)
#include "tst_announcementqueue.moc"
