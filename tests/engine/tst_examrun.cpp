#include "engine/ExamRun.h"
#include "journal/Journal.h"
#include "platform/IniFile.h"
#include "settings/SettingsFile.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Outcomes = QList<QPair<PlayOutcome, QString>>;

// The exam run alone, on a fake clock and fake audio, in an empty program folder (the start-up defaults:
// female voice, cue on, Announcement 7 off). Every Announcement that ends is kept as its journal line.
struct Run
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime(QDate(2026, 6, 8), QTime(7, 52, 30)) };
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    ExamRun run { ProgramFolders::portable(dir.path()), clock, &output, &speech };
    TimetableTexts timetable;
    QStringList lines;
    QList<AnnouncementRecord> records;

    Run()
    {
        SettingsFile::startUp(IniFile(SettingsFile::path(dir.path())), run);
        run.setTimetable([this] { return timetable; });
        QObject::connect(&run, &ExamRun::announcementEnded, [this](const AnnouncementRecord& record) {
            records << record;
            lines << QString::fromUtf8(Journal::formatLine(Journal::fields(record))).trimmed();
        });
    }
    void slot(int k, const char* subject, const char* hour, const char* minute, const char* duration)
    {
        timetable[k - 1] = { QString::fromUtf8(subject), QLatin1String(hour), QLatin1String(minute),
            QLatin1String(duration) };
    }
    // Ticks every second until `end`, letting each sound end before the next tick.
    void runUntil(const QTime& end)
    {
        run.start();
        while (clock.now().time() < end) {
            clock.advance(1000);
            run.Timer1Timer();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(run.queue().isIdle(), 10000); }
};

} // namespace

class TestExamRun : public QObject
{
    Q_OBJECT
private slots:
    void outcomesOfAnAnnouncement_data();
    void outcomesOfAnAnnouncement();
    void speechFailureDropsTheMinuteAndReportsEach();
    void simulatedDayGivesItsJournal_data();
    void simulatedDayGivesItsJournal();
    void missesStayUntilAcknowledgedOrReplayed();
};

void TestExamRun::outcomesOfAnAnnouncement_data()
{
    QTest::addColumn<Outcomes>("plays"); // how the cue's and the voice's plays end
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("started");

    const QString lost = QStringLiteral("播放中音频服务中断");
    const QString silent = QStringLiteral("音频服务无响应");
    const QString muted = QStringLiteral("声音输出“Null”已静音");
    QTest::newRow("heard") << Outcomes {} << QStringLiteral("已播放") << true;
    QTest::newRow("voice cut short") << Outcomes { { PlayOutcome::Heard, {} }, { PlayOutcome::Cut, lost } }
                                     << QStringLiteral("被打断") << true;
    QTest::newRow("nothing reached the server")
        << Outcomes { { PlayOutcome::NotHeard, silent }, { PlayOutcome::NotHeard, silent } }
        << QStringLiteral("未能播出：音频服务无响应") << false;
    // The cue alone is no Announcement.
    QTest::newRow("cue heard, voice not")
        << Outcomes { { PlayOutcome::Heard, {} }, { PlayOutcome::NotHeard, silent } }
        << QStringLiteral("未能播出：音频服务无响应") << true;
    QTest::newRow("muted output, then cut")
        << Outcomes { { PlayOutcome::NotHeard, muted }, { PlayOutcome::Cut, lost } }
        << QStringLiteral("未能播出：") + muted << true;
}

void TestExamRun::outcomesOfAnAnnouncement()
{
    QFETCH(Outcomes, plays);
    QFETCH(QString, result);
    QFETCH(bool, started);
    Run r;
    r.slot(1, "语文", "08", "00", "120");
    r.output.outcomes = plays;
    r.runUntil(QTime(7, 52, 31));
    r.settle();

    QCOMPARE(r.records.size(), 1);
    const AnnouncementRecord& record = r.records.first();
    QCOMPARE(record.result(), result);
    QCOMPARE(record.started.isValid(), started);
    if (started)
        QCOMPARE(record.started, QDateTime(QDate(2026, 6, 8), QTime(7, 52, 31)));
    QCOMPARE(record.ended, QDateTime(QDate(2026, 6, 8), QTime(7, 52, 31)));
    QCOMPARE(r.run.misses().size(), record.heard() ? 0 : 1);
}

void TestExamRun::speechFailureDropsTheMinuteAndReportsEach()
{
    Run r;
    r.run.selectVoice(8);
    // A duration of 0: Announcements 4 and 6 in the one minute pass.
    r.slot(1, "语文", "08", "00", "0");
    r.speech.failure = QStringLiteral("没有语音数据");
    QSignalSpy failed(&r.run, &ExamRun::failed);
    r.clock.set(QTime(7, 59, 59));
    r.runUntil(QTime(8, 0, 1));
    r.settle();

    QCOMPARE(r.records.size(), 2);
    for (const AnnouncementRecord& record : r.records) {
        QCOMPARE(record.result(), QStringLiteral("未能播出：语音合成失败：没有语音数据"));
        QCOMPARE(record.voice, QStringLiteral("文字转语音"));
    }
    QCOMPARE(r.records.at(0).announcement, 4);
    QCOMPARE(r.records.at(1).announcement, 6);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(r.run.misses().size(), 2);
    QCOMPARE(r.run.misses().first().announcement, 6); // newest first
}

void TestExamRun::simulatedDayGivesItsJournal_data()
{
    QTest::addColumn<QList<QStringList>>("exams");
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QStringList>("journal");

    QTest::newRow("the 07:52:30 day")
        << QList<QStringList> { { "语文", "08", "00", "120" } } << QTime(10, 1)
        << QStringList {
               "2026-06-08,07:52,1,语文,1,请监考老师到考务办公室领取试卷,ringing.wav,c01.wav,07:52:31.000,07:"
               "52:31.000,已播放",
               "2026-06-08,07:54,1,语文,2,监考老师组织考生进入考室,whistling.wav,c02.wav,07:54:00.000,07:54:"
               "00.000,已播放",
               "2026-06-08,07:56,1,语文,8,请监考老师当众拆封试卷,whistling.wav,c08.wav,07:56:00.000,07:56:00."
               "000,已播放",
               "2026-06-08,07:57,1,语文,3,请监考老师分发试卷,whistling.wav,c03.wav,07:57:00.000,07:57:00.000,"
               "已播放",
               "2026-06-08,08:00,1,语文,4,考试开始，考生开始答题,ringing.wav,c04.wav,08:00:00.000,08:00:00."
               "000,已播放",
               "2026-06-08,09:45,1,语文,5,本堂考试还剩最后十五分钟,whistling.wav,c05.wav,09:45:00.000,09:45:"
               "00.000,已播放",
               "2026-06-08,10:00,1,语文,6,考生停止答题,ringing.wav,c06.wav,10:00:00.000,10:00:00.000,已播放",
           };
    // Slot 2 starts in the minute slot 1 ends: slot numbers decide the order, and the second waits for the
    // first. A subject with a comma is quoted.
    QTest::newRow("one ends as another starts")
        << QList<QStringList> { { "数学", "08", "00", "30" }, { "物理,化学", "08", "30", "20" } }
        << QTime(8, 51)
        << QStringList {
               "2026-06-08,07:52,1,数学,1,请监考老师到考务办公室领取试卷,ringing.wav,c01.wav,07:52:31.000,07:"
               "52:31.000,已播放",
               "2026-06-08,07:54,1,数学,2,监考老师组织考生进入考室,whistling.wav,c02.wav,07:54:00.000,07:54:"
               "00.000,已播放",
               "2026-06-08,07:56,1,数学,8,请监考老师当众拆封试卷,whistling.wav,c08.wav,07:56:00.000,07:56:00."
               "000,已播放",
               "2026-06-08,07:57,1,数学,3,请监考老师分发试卷,whistling.wav,c03.wav,07:57:00.000,07:57:00.000,"
               "已播放",
               "2026-06-08,08:00,1,数学,4,考试开始，考生开始答题,ringing.wav,c04.wav,08:00:00.000,08:00:00."
               "000,已播放",
               "2026-06-08,08:15,1,数学,5,本堂考试还剩最后十五分钟,whistling.wav,c05.wav,08:15:00.000,08:15:"
               "00.000,已播放",
               "2026-06-08,08:22,2,\"物理,化学\",1,请监考老师到考务办公室领取试卷,ringing.wav,c01.wav,08:22:"
               "00.000,08:22:00.000,已播放",
               "2026-06-08,08:24,2,\"物理,化学\",2,监考老师组织考生进入考室,whistling.wav,c02.wav,08:24:00."
               "000,08:24:00.000,已播放",
               "2026-06-08,08:26,2,\"物理,化学\",8,请监考老师当众拆封试卷,whistling.wav,c08.wav,08:26:00.000,"
               "08:26:00.000,已播放",
               "2026-06-08,08:27,2,\"物理,化学\",3,请监考老师分发试卷,whistling.wav,c03.wav,08:27:00.000,08:"
               "27:00.000,已播放",
               "2026-06-08,08:30,1,数学,6,考生停止答题,ringing.wav,c06.wav,08:30:00.000,08:30:00.000,已播放",
               "2026-06-08,08:30,2,\"物理,化学\",4,考试开始，考生开始答题,ringing.wav,c04.wav,08:30:01.000,"
               "08:30:01.000,已播放",
               "2026-06-08,08:35,2,\"物理,化学\",5,本堂考试还剩最后十五分钟,whistling.wav,c05.wav,08:35:00."
               "000,08:35:00.000,已播放",
               "2026-06-08,08:50,2,\"物理,化学\",6,考生停止答题,ringing.wav,c06.wav,08:50:00.000,08:50:00."
               "000,已播放",
           };
}

void TestExamRun::simulatedDayGivesItsJournal()
{
    QFETCH(QList<QStringList>, exams);
    QFETCH(QTime, until);
    QFETCH(QStringList, journal);
    Run r;
    for (int k = 0; k < exams.size(); ++k) {
        const QStringList& s = exams.at(k);
        r.timetable[k] = { s.at(0), s.at(1), s.at(2), s.at(3) };
    }
    r.runUntil(until);
    r.settle();
    if (r.lines != journal)
        qWarning().noquote() << r.lines.join(QLatin1Char('\n'));
    QCOMPARE(r.lines, journal);
}

void TestExamRun::missesStayUntilAcknowledgedOrReplayed()
{
    Run r;
    r.slot(1, "语文", "08", "00", "120");
    r.clock.set(QTime(7, 53, 30));
    r.runUntil(QTime(7, 53, 59));
    const QString silent = QStringLiteral("音频服务无响应");
    r.output.outcomes = { { PlayOutcome::NotHeard, silent }, { PlayOutcome::NotHeard, silent } };
    r.runUntil(QTime(7, 54, 1)); // Announcement 2 not heard
    r.output.outcomes = { { PlayOutcome::NotHeard, silent }, { PlayOutcome::NotHeard, silent } };
    r.runUntil(QTime(7, 56, 1)); // Announcement 8 not heard
    r.settle();
    QCOMPARE(r.run.misses().size(), 2);
    QCOMPARE(r.run.misses().at(0).summary(), QStringLiteral("07:56 语文 当众拆封 未能播出：音频服务无响应"));
    QCOMPARE(r.run.misses().at(1).announcement, 2);

    // The voice changed since: the replay sounds as configured now.
    r.run.selectVoice(1);
    r.clock.set(QTime(7, 56, 20, 500));
    r.run.replay(1);
    r.settle();
    QCOMPARE(r.run.misses().size(), 1);
    QCOMPARE(r.lines.last(),
        QStringLiteral("2026-06-08,07:54,1,语文,2,监考老师组织考生进入考室,whistling.wav,"
                       "a02.wav,07:56:20.500,07:56:20.500,重播"));
    r.run.acknowledge(0);
    QVERIFY(r.run.misses().isEmpty());
    r.run.acknowledge(0); // nothing left: ignored
    r.run.replay(3);
    QCOMPARE(r.lines.size(), 3);
}

QTEST_GUILESS_MAIN(TestExamRun)
#include "tst_examrun.moc"
