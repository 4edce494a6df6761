/*
 * Drives ExamRun through simulated exam days on a fake clock and fake audio, comparing what it
 * sounds with the journal lines it produces, the misses it keeps and the day plan it predicts.
 * Each test builds a Run: it applies start-up settings from an empty portable folder, supplies the
 * timetable through a callback, and keeps every announcementEnded record both as a record and as a
 * formatted journal line. runUntil starts the run and then calls Timer1Timer once per simulated
 * second. settle waits for the queue to drain before results are read. output.outcomes scripts how
 * individual plays end.
 */
#include "engine/ExamRun.h"
#include "journal/Journal.h"
#include "platform/IniFile.h"
#include "platform/WavFile.h"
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
        // Settings are read from an empty folder's profile, so the run holds the start-up
        // defaults.
        SettingsFile::startUp(IniFile(SettingsFile::path(dir.path())), run);
        run.setTimetable([this] { return timetable; });
        QObject::connect(&run, &ExamRun::announcementEnded, [this](const AnnouncementRecord& record) {
            records << record;
            lines << QString::fromUtf8(Journal::formatLine(Journal::fields(record))).trimmed();
        });
    }
    // k is the 1-based slot number; the timetable is indexed from 0.
    void slot(int k, const char* subject, const char* hour, const char* minute, const char* duration)
    {
        timetable[k - 1] = { QString::fromUtf8(subject), QLatin1String(hour), QLatin1String(minute),
            QLatin1String(duration) };
    }
    // Ticks every second until `end`, letting each sound end before the next tick.
    void runUntil(const QTime& end)
    {
        // The clock moves before each tick, so the first tick comes one second after the start
        // time: a clock at 07:52:30 ticks first at 07:52:31, which is when the day's first
        // Announcement is recorded.
        run.start();
        while (clock.now().time() < end) {
            clock.advance(1000);
            run.Timer1Timer();
            QCoreApplication::processEvents();
            // The second pass handles events posted while the first was being handled, such as a
            // sound that starts once another ends.
            QCoreApplication::processEvents();
        }
    }
    // Waits up to 10 s of real time for the queue to become idle.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(run.queue().isIdle(), 10000); }
    void exams(const QList<QStringList>& rows)
    {
        // Row k fills slot k + 1, with the fields subject, hour, minute and duration.
        for (int k = 0; k < rows.size(); ++k) {
            const QStringList& s = rows.at(k);
            timetable[k] = { s.at(0), s.at(1), s.at(2), s.at(3) };
        }
    }
};

// What the plan and the journal both say of a sounding.
QString sounding(const AnnouncementRecord& r)
{
    // One text shared by plan items and journal records, so the two lists can be compared
    // directly.
    return QStringLiteral("%1 slot %2 #%3 %4 %5 %6")
        .arg(r.dueMinute)
        .arg(r.slot)
        .arg(r.announcement)
        .arg(r.cue, r.voice, r.text);
}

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
    void planIsWhatTheDaySounds_data();
    void planIsWhatTheDaySounds();
    void planQueuesItemsOfOneMinute();
};

void TestExamRun::outcomesOfAnAnnouncement_data()
{
    // The cue's outcome first, then the voice's; an empty list leaves every play heard, as the
    // first row's result shows.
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
    // The result names the first failure (the muted output) rather than the later cut.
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
    // One tick at 07:52:31 sounds only Announcement 1 of slot 1.
    r.runUntil(QTime(7, 52, 31));
    r.settle();

    QCOMPARE(r.records.size(), 1);
    const AnnouncementRecord& record = r.records.first();
    QCOMPARE(record.result(), result);
    QCOMPARE(record.started.isValid(), started);
    if (started)
        QCOMPARE(record.started, QDateTime(QDate(2026, 6, 8), QTime(7, 52, 31)));
    // Start and end are the same instant because the fake output uses no time on the fake clock.
    QCOMPARE(record.ended, QDateTime(QDate(2026, 6, 8), QTime(7, 52, 31)));
    // Only an Announcement that was not heard stays as a miss.
    QCOMPARE(r.run.misses().size(), record.heard() ? 0 : 1);
}

void TestExamRun::speechFailureDropsTheMinuteAndReportsEach()
{
    Run r;
    // Voice 8 is text to speech, as the voice recorded in each record shows.
    r.run.selectVoice(8);
    // A duration of 0: Announcements 4 and 6 in the one minute pass.
    r.slot(1, "语文", "08", "00", "0");
    r.speech.failure = QStringLiteral("没有语音数据");
    QSignalSpy failed(&r.run, &ExamRun::failed);
    r.clock.set(QTime(7, 59, 59));
    // Ticks at 08:00:00 and 08:00:01.
    r.runUntil(QTime(8, 0, 1));
    r.settle();

    QCOMPARE(r.records.size(), 2);
    for (const AnnouncementRecord& record : r.records) {
        QCOMPARE(record.result(), QStringLiteral("未能播出：语音合成失败：没有语音数据"));
        QCOMPARE(record.voice, QStringLiteral("文字转语音"));
    }
    QCOMPARE(r.records.at(0).announcement, 4);
    QCOMPARE(r.records.at(1).announcement, 6);
    // Both records carry the speech error, but failed is emitted only once for the dropped minute.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(r.run.misses().size(), 2);
    // Misses are listed newest first, so Announcement 6 comes before 4.
    QCOMPARE(r.run.misses().first().announcement, 6); // newest first
}

void TestExamRun::simulatedDayGivesItsJournal_data()
{
    QTest::addColumn<QList<QStringList>>("exams");
    QTest::addColumn<QTime>("until");
    QTest::addColumn<QStringList>("journal");

    // Starting at 07:52:30, the first due minute (07:52) sounds at 07:52:31, the first tick, while
    // the others sound on the whole minute.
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
    r.exams(exams);
    r.runUntil(until);
    r.settle();
    // Prints the whole actual journal on a mismatch, since QCOMPARE of lists shows only the first
    // difference.
    if (r.lines != journal)
        qWarning().noquote() << r.lines.join(QLatin1Char('\n'));
    QCOMPARE(r.lines, journal);
}

void TestExamRun::missesStayUntilAcknowledgedOrReplayed()
{
    Run r;
    r.slot(1, "语文", "08", "00", "120");
    // Announcement 1, due at 07:52, is already past at this start time and is never sounded; up to
    // 07:53:59 nothing is due.
    r.clock.set(QTime(7, 53, 30));
    r.runUntil(QTime(7, 53, 59));
    const QString silent = QStringLiteral("音频服务无响应");
    // Both plays of Announcement 2 fail; the outcomes are set again below for Announcement 8.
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
    // Index 1 of the newest-first list is Announcement 2; the replay uses voice set 1 (a02.wav),
    // is stamped with the replay time and gets the result 重播, and its miss is removed.
    r.run.replay(1);
    r.settle();
    QCOMPARE(r.run.misses().size(), 1);
    QCOMPARE(r.lines.last(),
        QStringLiteral("2026-06-08,07:54,1,语文,2,监考老师组织考生进入考室,whistling.wav,"
                       "a02.wav,07:56:20.500,07:56:20.500,重播"));
    r.run.acknowledge(0);
    QVERIFY(r.run.misses().isEmpty());
    r.run.acknowledge(0); // nothing left: ignored
    // Index 3 is out of range, so nothing is added: the lines are the two failures and the one
    // replay.
    r.run.replay(3);
    QCOMPARE(r.lines.size(), 3);
}

// Settings as the settings window stores them in the fields, by the profile's key names.
using Settings = QMap<QString, int>;

void TestExamRun::planIsWhatTheDaySounds_data()
{
    QTest::addColumn<QList<QStringList>>("exams");
    QTest::addColumn<QTime>("from");
    QTest::addColumn<int>("voice");
    QTest::addColumn<Settings>("settings");
    // Numbers of plan items marked Past and OutsideDay.
    QTest::addColumn<int>("past");
    QTest::addColumn<int>("outsideDay");
    QTest::addColumn<QString>("warning"); // on every item that sounds (%1: its voice), or empty

    const QList<QStringList> day { { "语文", "08", "00", "120" } };
    QTest::newRow("the 07:52:30 day, after an early exam")
        << QList<QStringList> { { "语文", "08", "00", "120" }, { "听力", "07", "30", "20" } }
        << QTime(7, 52, 30) << 3 << Settings {} << 7 << 0 << QString();
    QTest::newRow("two slots in one minute")
        << QList<QStringList> { { "语文", "08", "00", "120" }, { "英语", "08", "00", "90" } } << QTime(7, 0)
        << 3 << Settings {} << 0 << 0 << QString();
    QTest::newRow("offsets 0, Announcement 7 on") << day << QTime(7, 0) << 1
                                                  << Settings { { "n1", 0 }, { "n2", 0 }, { "n3", 0 },
                                                         { "n4", 0 }, { "n5", 0 }, { "n8", 0 }, { "f4", 1 } }
                                                  << 0 << 0 << QString();
    QTest::newRow("Announcement 7 ten minutes in, no cue")
        << day << QTime(7, 0) << 3 << Settings { { "f4", 1 }, { "n4", 10 }, { "fringing", 0 } } << 0 << 0
        << QString();
    QTest::newRow("duration 0") << QList<QStringList> { { "体育", "09", "00", "0" } } << QTime(7, 0) << 3
                                << Settings {} << 0 << 0 << QString();
    QTest::newRow("a slot ending as another starts")
        << QList<QStringList> { { "数学", "08", "00", "30" }, { "物理", "08", "30", "20" } } << QTime(7, 0)
        << 3 << Settings {} << 0 << 0 << QString();
    QTest::newRow("text to speech") << day << QTime(7, 0) << 8 << Settings {} << 0 << 0 << QString();
    QTest::newRow("a custom voice not recorded")
        << day << QTime(7, 0) << 2 << Settings { { "fringing", 0 } } << 0 << 0
        << QStringLiteral("自定义语音尚未录制（%1），将播放默认提示音");
    // An exam from 00:05 lasting 1440 minutes puts three items on other days: Announcements 1 and
    // 2 at 23:57 and 23:59 the day before, and 6 at 00:05 the day after.
    QTest::newRow("around midnight") << QList<QStringList> { { "夜考", "00", "05", "1440" } } << QTime(0, 0)
                                     << 3 << Settings {} << 0 << 3 << QString();
}

void TestExamRun::planIsWhatTheDaySounds()
{
    QFETCH(QList<QStringList>, exams);
    QFETCH(QTime, from);
    QFETCH(int, voice);
    QFETCH(Settings, settings);
    QFETCH(int, past);
    QFETCH(int, outsideDay);
    QFETCH(QString, warning);
    Run r;
    // The supplied sounds (a custom voice's are never supplied).
    const QDir supplied(QStringLiteral(LZ_BIN_DIR));
    // Copies the supplied sounds into the run's folder so the plan and the run see real files; a
    // custom voice's files are not among them, which is why the warning row sees its voice as not
    // recorded.
    for (const QString& name : supplied.entryList({ QStringLiteral("*.wav") }))
        QVERIFY(QFile::copy(supplied.filePath(name), r.dir.filePath(name)));
    r.exams(exams);
    r.run.selectVoice(voice);
    BroadcastFields& f = r.run.fields();
    const QHash<QString, int*> minutes { { "n1", &f.n1 }, { "n2", &f.n2 }, { "n3", &f.n3 }, { "n4", &f.n4 },
        { "n5", &f.n5 }, { "n8", &f.n8 } };
    const QHash<QString, bool*> switches { { "f4", &f.f4 }, { "fringing", &f.fringing } };
    // Keys in minutes set the int fields; any other key is taken as a switch, true for any nonzero
    // value.
    for (auto [key, value] : settings.asKeyValueRange()) {
        if (minutes.contains(key))
            *minutes[key] = value;
        else
            *switches[key] = value != 0;
    }
    r.clock.set(from);

    // The plan is taken before the day is run, so what follows checks the prediction against what
    // actually sounds up to 23:59:59.
    const DayPlan plan = r.run.plan();
    r.runUntil(QTime(23, 59, 59));
    r.settle();

    QStringList planned;
    QMap<PlannedSounding::When, int> when;
    for (const PlannedSounding& item : plan.items) {
        ++when[item.when];
        if (item.when != PlannedSounding::When::Sounds)
            continue;
        planned << sounding(item.record);
        if (!warning.isEmpty())
            QVERIFY2(
                item.warnings.contains(warning.arg(item.record.voice)), qPrintable(item.warnings.join(u'|')));
        else
            QVERIFY2(item.warnings.isEmpty(), qPrintable(item.warnings.join(u'|')));
    }
    QStringList sounded;
    for (const AnnouncementRecord& record : std::as_const(r.records))
        sounded << sounding(record);
    QVERIFY(!sounded.isEmpty());
    // Each planned item marked Sounds must match one record, in the same order.
    QCOMPARE(planned, sounded);
    QCOMPARE(when.value(PlannedSounding::When::Past), past);
    QCOMPARE(when.value(PlannedSounding::When::OutsideDay), outsideDay);
    QVERIFY(plan.error.isEmpty());
}

// Items of one minute queue behind each other: each is expected when what came before it has played, by the
// lengths of its files; a missing file counts as the default sound it is replaced with.
void TestExamRun::planQueuesItemsOfOneMinute()
{
    Run r;
    const auto wav = [&r](const char* name, int ms) {
        const WavFormat format { 1, 1, 8000, 16 };
        WavFile::write(r.dir.filePath(QLatin1String(name)), format, QByteArray(ms * 16, '\0'));
    };
    // The files are written at these lengths in ms; c05.wav is removed so that Announcement 5
    // falls back to the default sound.
    wav("ringing.wav", 3000);
    wav("whistling.wav", 1500);
    wav("c04.wav", 5000);
    wav("c06.wav", 4000);
    QFile::remove(r.dir.filePath(QStringLiteral("c05.wav")));
    // Duration 0: Announcements 4 and 6 at 09:00; with n5 = 0, Announcement 5 too.
    r.slot(1, "体育", "09", "00", "0");
    // n5 = 0 moves Announcement 5 into the same 09:00 minute as 4 and 6.
    r.run.fields().n5 = 0;
    r.clock.set(QTime(8, 0));

    const DayPlan plan = r.run.plan();
    QStringList starts;
    for (const PlannedSounding& item : plan.items) {
        // dueMinute counts minutes from midnight, so 9 * 60 picks the 09:00 items.
        if (item.record.dueMinute == 9 * 60)
            starts << QString::number(item.record.announcement) + u' '
                    + item.expectedStart.toString(u"HH:mm:ss.zzz") + u' ' + item.warnings.join(u'|');
    }
    // 4 starts at 09:00:00; its ringing cue (3 s) plus c04 (5 s) puts 5 at 09:00:08; 5's whistling
    // cue (1.5 s) plus the default sound puts 6 at 09:00:10.100, so these figures count the
    // default sound as 0.6 s.
    QCOMPARE(starts,
        (QStringList {
            "4 09:00:00.000 ", "5 09:00:08.000 找不到 c05.wav，将播放默认提示音", "6 09:00:10.100 " }));
}

QTEST_GUILESS_MAIN(TestExamRun)
#include "tst_examrun.moc"
