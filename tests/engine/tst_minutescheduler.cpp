/*
 * Drives MinuteScheduler through simulated clocks and single passes, checking which (slot,
 * announcement) pairs fall due at which minute of the day and what BroadcastFields and the panel
 * hold afterwards. Each test builds a TimetableTexts from text slots and starts from
 * startupFields(). It then either calls the static runPass for one minute or feeds tick() one
 * QDateTime per second through Run, which groups due announcements by minute. The scheduler object
 * carries state between ticks: the tests expect a tick to yield a pass only when its minute
 * differs from fields.timenow1, and beginRun() to forget what the previous run sounded.
 */
#include "engine/MinuteScheduler.h"
#include "settings/SettingsFile.h"

#include <QTest>

namespace {

// The fields as start-up leaves them with no auto.ini: the default offsets, switches and texts.
BroadcastFields startupFields()
{
    BroadcastFields f;
    f.sabc = QStringLiteral("本堂考试结束倒计时:");
    // timenow1 0 makes minute 00:00 count as already passed, which is why a start at 00:00:10
    // waits for 00:01.
    f.timenow1 = 0;
    // 1000 is the value totaltimeKeepsItsValueInTheStartMinute expects to survive a pass run in a
    // slot's start minute.
    f.totaltime = 1000;
    const SettingsFile::Profile p;
    // Comma operators chain the copies, so the expectations follow the profile's defaults. The n
    // fields are minute offsets and the f fields switch the announcement of the same number, as
    // the change strings in announcementsOfOneMinute show for f1 and f4.
    f.n1 = p.n1, f.n2 = p.n2, f.n3 = p.n3, f.n4 = p.n4, f.n5 = p.n5, f.n8 = p.n8;
    f.f1 = p.f1, f.f2 = p.f2, f.f3 = p.f3, f.f4 = p.f4, f.f5 = p.f5, f.f8 = p.f8;
    // fringing and the two cue files feed soundingSteps: with these values announcement 4 is
    // preceded by s0 and announcement 5 by s00.
    f.fringing = true;
    f.s0 = QStringLiteral("ringing.wav");
    f.s00 = QStringLiteral("whistling.wav");
    return f;
}

// Texts are kept as typed; the scheduler parses hour, minute and duration itself, so tests can
// pass unpadded, empty or non-numeric text.
SlotTexts slot(const QString& subject, const QString& hour, const QString& minute, const QString& duration)
{
    return { subject, hour, minute, duration };
}

QTime hm(int h, int m, int s = 0)
{
    return QTime(h, m, s);
}

using DueList = QList<DueAnnouncement>;

// Runs the scheduler tick by tick (every second) from `from` for `seconds`, collecting what fell due per
// minute.
struct Run
{
    MinuteScheduler scheduler;
    BroadcastFields fields = startupFields();
    // Keyed by minute of day only, so a minute crossed on several days (midnight and week tests)
    // collects every day's announcements in one list.
    QMap<int, DueList> dueByMinute;
    // Every pass, including those with nothing due, so tests can read the panel state of the
    // latest minute.
    QList<MinutePass> passes;

    // stepSeconds 1 is the real tick; longer simulations may step faster, the passes are the same.
    void ticks(const TimetableTexts& t, const QDateTime& from, qint64 seconds, int stepSeconds = 1)
    {
        // Ticks that do not begin a new minute return an empty optional and leave both records
        // unchanged.
        for (qint64 i = 0; i < seconds; i += stepSeconds) {
            if (auto pass = scheduler.tick(from.addSecs(i), t, fields)) {
                // Empty lists are skipped, so expected maps need only the minutes where something
                // sounds.
                if (!pass->due.isEmpty())
                    dueByMinute[pass->minute] += pass->due;
                passes << *pass;
            }
        }
    }
};

const QDate day(2026, 6, 7);

// UTC keeps QDateTime arithmetic cheap; the scheduler only looks at the date and the time of day.
QDateTime at(const QDate& date, const QTime& time)
{
    return QDateTime(date, time, Qt::UTC);
}

// A stretch of ticks, every second; with `start` "启动" was pressed just before it (after a Stop).
struct Stretch
{
    // When true, beginRun() is called before the stretch's first tick.
    bool start;
    QTime from;
    int seconds;
};
using Stretches = QList<Stretch>;

} // namespace

// Registered so the data-driven tests can carry DueList and Stretches in QTest columns.
Q_DECLARE_METATYPE(DueList)
Q_DECLARE_METATYPE(Stretches)

class TestMinuteScheduler : public QObject
{
    Q_OBJECT
private slots:
    void typicalDaySoundsEachAnnouncementAtItsMinute();
    void typicalDayFieldsAndPanel();
    void announcementsOfOneMinute_data();
    void announcementsOfOneMinute();
    void daySummaryIsExact();
    void totaltimeKeepsItsValueInTheStartMinute();
    void startAtMidnightWaitsForTheNextMinute();
    void midnightRollOverSoundsTheNextDayAgain();
    void sameMinuteTwiceSoundsNothingTwice();
    void clockSetBackSoundsNothingTwice();
    void eachRunSoundsAMinuteOnce_data();
    void eachRunSoundsAMinuteOnce();
    void rulesOutsideTheDayNeverHold();
    void conversionErrorStopsThePassEveryMinute();
    void soundingStepsFollowCueAndVoice();
    void weekRunsEveryAnnouncementOncePerDay();
};

void TestMinuteScheduler::typicalDaySoundsEachAnnouncementAtItsMinute()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    Run run;
    // Starting mid-minute at 07:52:30 and running three hours covers every announcement of the
    // slot through 10:00.
    run.ticks(t, at(day, hm(7, 52, 30)), 3 * 3600);

    // With the default offsets, an 08:00 slot of 120 minutes sounds 1 eight minutes before the
    // start, 2 six before, 8 four before and 3 three before. It sounds 4 at the start, 5 fifteen
    // minutes before the end (09:45) and 6 at the end (10:00).
    QMap<int, DueList> expected;
    expected[7 * 60 + 52] = { { 1, 1 } };
    expected[7 * 60 + 54] = { { 1, 2 } };
    expected[7 * 60 + 56] = { { 1, 8 } };
    expected[7 * 60 + 57] = { { 1, 3 } };
    expected[8 * 60] = { { 1, 4 } };
    expected[9 * 60 + 45] = { { 1, 5 } };
    expected[10 * 60] = { { 1, 6 } };
    QCOMPARE(run.dueByMinute, expected);
    // The first tick runs the pass for the minute of Start at once.
    QCOMPARE(run.passes.first().minute, 7 * 60 + 52);
}

void TestMinuteScheduler::typicalDayFieldsAndPanel()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    Run run;
    run.ticks(t, at(day, hm(7, 52, 30)), 1);
    // Before the start, begintime is the start minute 8*60 = 480 and dbegintime the minutes left
    // until it, 480-472 = 8. endtime is 480+120 = 600 and dendtime is 600-472 = 128.
    QCOMPARE(run.fields.begintime, 480);
    QCOMPARE(run.fields.dbegintime, 8);
    QCOMPARE(run.fields.endtime, 600);
    QCOMPARE(run.fields.dendtime, 128);
    QVERIFY(!run.passes.last().inProgress);

    run.ticks(t, at(day, hm(8, 0, 0)), 1);
    // From the start minute on, the begin fields are cleared to None while dendtime counts down:
    // 600-480 = 120.
    QCOMPARE(run.fields.begintime, BroadcastFields::None);
    QCOMPARE(run.fields.dbegintime, BroadcastFields::None);
    QCOMPARE(run.fields.endtime, 600);
    QCOMPARE(run.fields.dendtime, 120);
    QVERIFY(!run.passes.last().inProgress);
    QCOMPARE(run.passes.last().label26, QString());

    // Only minutes strictly inside the slot are in progress, and the panel text gives the minutes
    // left, for example 119 at 08:01.
    for (int m = 1; m < 120; ++m) {
        run.ticks(t, at(day, hm(8, 0).addSecs(m * 60)), 1);
        QVERIFY(run.passes.last().inProgress);
        QCOMPARE(run.passes.last().label26, QStringLiteral("本堂考试结束倒计时:%1分钟").arg(120 - m));
    }
    // At the end minute the countdown is cleared and the slot is no longer in progress.
    run.ticks(t, at(day, hm(10, 0)), 1);
    QVERIFY(!run.passes.last().inProgress);
    QCOMPARE(run.fields.dendtime, BroadcastFields::None);
    QCOMPARE(run.fields.dbegintime, BroadcastFields::None);
}

void TestMinuteScheduler::announcementsOfOneMinute_data()
{
    QTest::addColumn<TimetableTexts>("timetable");
    QTest::addColumn<QTime>("at");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<DueList>("due");

    // Unpadded texts parse like padded ones, so "8" and "0" mean 08:00.
    TimetableTexts one;
    one[0] = slot("语文", "8", "0", "0");
    // Zero duration puts start and end in the same minute. With the default n5, announcement 5
    // falls at 07:45 instead; n5=0 moves it to 08:00, between 4 and 6.
    QTest::newRow("duration 0: start then end") << one << hm(8, 0) << "" << DueList { { 1, 4 }, { 1, 6 } };
    QTest::newRow("duration 0 and n5 0: 4, 5, 6")
        << one << hm(8, 0) << "n5=0" << DueList { { 1, 4 }, { 1, 5 }, { 1, 6 } };

    TimetableTexts n5;
    n5[0] = slot("数学", "8", "0", "15");
    // Duration 15 equals the default n5, so 5 also lands at 08:00, after 4; the end at 08:15 lies
    // outside this minute.
    QTest::newRow("duration = n5: 5 right after 4") << n5 << hm(8, 0) << "" << DueList { { 1, 4 }, { 1, 5 } };

    TimetableTexts same;
    same[0] = slot("语文", "08", "00", "120");
    same[1] = slot("英语", "08", "00", "90");
    // Slots sharing a start sound in slot order, with each slot's announcements kept together.
    QTest::newRow("two slots, one start") << same << hm(8, 0) << "" << DueList { { 1, 4 }, { 2, 4 } };
    QTest::newRow("two slots, one start, before")
        << same << hm(7, 52) << "" << DueList { { 1, 1 }, { 2, 1 } };

    TimetableTexts handover;
    handover[0] = slot("语文", "08", "00", "120");
    handover[1] = slot("早读", "06", "00", "120");
    // Slot 2 (06:00 plus 120) ends at 08:00 as slot 1 starts; the list follows slot number, not
    // the kind of announcement.
    QTest::newRow("slot 2 ends as slot 1 starts: slot order decides")
        << handover << hm(8, 0) << "" << DueList { { 1, 4 }, { 2, 6 } };

    // With every offset zero, announcements 1, 2, 3, 7 and 8 all land on 08:00 with 4, and each
    // slot lists them as 1, 2, 3, 7, 4, 8 rather than by number.
    QTest::newRow("offsets 0 all in the start minute, table order")
        << same << hm(8, 0) << "n1=0 n2=0 n3=0 n8=0 n4=0 f4=1"
        << DueList { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 7 }, { 1, 4 }, { 1, 8 }, { 2, 1 }, { 2, 2 }, { 2, 3 },
               { 2, 7 }, { 2, 4 }, { 2, 8 } };

    // With f4 on, 7 is due n4 minutes after the start: 08:00 plus 10 is 08:10.
    QTest::newRow("f4 on sounds 7 n4 after start")
        << one << hm(8, 10) << "f4=1 n4=10" << DueList { { 1, 7 } };
    // With f4 at its default, only 6 is due when the 15-minute slot ends at 08:15.
    QTest::newRow("f4 off never sounds 7") << n5 << hm(8, 15) << "" << DueList { { 1, 6 } };
    // f1=0 silences announcement 1, the only one due at 07:52, for both slots.
    QTest::newRow("switch off: nothing") << same << hm(7, 52) << "f1=0" << DueList {};

    TimetableTexts partial;
    // An empty minute drops slot 1 altogether, and numbering stays by index, so the slot at index
    // 2 reports as 3.
    partial[0] = slot("语文", "08", "", "120");
    partial[2] = slot("物理", "08", "00", "60");
    QTest::newRow("slot without minute takes no part") << partial << hm(8, 0) << "" << DueList { { 3, 4 } };
    TimetableTexts noSubject;
    // An empty subject does not keep the slot from sounding.
    noSubject[0] = slot("", "08", "00", "60");
    QTest::newRow("empty subject still in use") << noSubject << hm(8, 0) << "" << DueList { { 1, 4 } };
}

void TestMinuteScheduler::announcementsOfOneMinute()
{
    QFETCH(TimetableTexts, timetable);
    QFETCH(QTime, at);
    QFETCH(QString, changes);
    QFETCH(DueList, due);

    BroadcastFields f = startupFields();
    // Each change is "key=value" and goes through toInt, so "f1=0" turns a switch off; an unknown
    // key fails the row instead of being ignored.
    for (const QString& change : changes.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto kv = change.split(QLatin1Char('='));
        const int v = kv[1].toInt();
        const QString& k = kv[0];
        if (k == "n1")
            f.n1 = v;
        else if (k == "n2")
            f.n2 = v;
        else if (k == "n3")
            f.n3 = v;
        else if (k == "n4")
            f.n4 = v;
        else if (k == "n5")
            f.n5 = v;
        else if (k == "n8")
            f.n8 = v;
        else if (k == "f1")
            f.f1 = v;
        else if (k == "f4")
            f.f4 = v;
        else
            QFAIL(qPrintable("unknown change " + k));
    }
    // runPass evaluates one minute of day against the fields without the tick bookkeeping.
    const MinutePass pass = MinuteScheduler::runPass(MinuteScheduler::minuteOfDay(at), timetable, f);
    QCOMPARE(pass.due, due);
    QVERIFY(!pass.error);
}

void TestMinuteScheduler::daySummaryIsExact()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    BroadcastFields f = startupFields();
    // A pass rebuilds f.subject, the day's summary: the header, an empty line, then one line per
    // usable slot.
    MinuteScheduler::runPass(7 * 60, t, f);
    QCOMPARE(f.subject, QStringLiteral("  今日考试科目 \r\r语文 08:00  (120分钟)   "));
    // Pins the header at 10 QChars: two spaces, six characters, a space and the CR.
    QCOMPARE(QStringLiteral("  今日考试科目 \r").size(), 10);

    // Slot 2 has no subject yet appears with its time as typed ("8:5"); slot 3 has no hour and is
    // left out.
    t[1] = slot("", "8", "5", "60");
    t[2] = slot("物理", "", "00", "60");
    MinuteScheduler::runPass(7 * 60, t, f);
    QCOMPARE(f.subject, QStringLiteral("  今日考试科目 \r\r语文 08:00  (120分钟)   \r 8:5  (60分钟)   "));
}

void TestMinuteScheduler::totaltimeKeepsItsValueInTheStartMinute()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    t[1] = slot("数学", "08", "30", "40");
    BroadcastFields f = startupFields();
    MinuteScheduler::runPass(8 * 60, t, f);
    QCOMPARE(f.totaltime, 1000);
    // One minute in, the slot in progress sets totaltime to its duration.
    MinuteScheduler::runPass(8 * 60 + 1, t, f);
    QCOMPARE(f.totaltime, 120);
    // Both in progress: the highest-numbered slot sets totaltime and the minutes left.
    const MinutePass pass = MinuteScheduler::runPass(8 * 60 + 31, t, f);
    QCOMPARE(f.totaltime, 40);
    QCOMPARE(pass.label26, QStringLiteral("本堂考试结束倒计时:39分钟"));
    // Slot 2 ends at 08:30 plus 40 = 09:10 = 550, and 550-511 = 39 minutes are left.
    QCOMPARE(f.dendtime, 39);
    QCOMPARE(f.endtime, 9 * 60 + 10);
}

void TestMinuteScheduler::startAtMidnightWaitsForTheNextMinute()
{
    TimetableTexts t;
    t[0] = slot("语文", "0", "0", "30");
    Run run;
    // The first 50 ticks stay in minute 0, which timenow1 already marks as passed.
    run.ticks(t, at(day, hm(0, 0, 10)), 50);
    QVERIFY(run.passes.isEmpty());
    run.ticks(t, at(day, hm(0, 1, 0)), 1);
    QCOMPARE(run.passes.size(), 1);
    QCOMPARE(run.passes.first().minute, 1);
}

void TestMinuteScheduler::midnightRollOverSoundsTheNextDayAgain()
{
    TimetableTexts t;
    t[0] = slot("晚自习", "23", "50", "5");
    t[1] = slot("早读", "0", "3", "10");
    Run run;
    // Runs from 23:30 for 24.5 hours to 00:00 two days on, so 23:50 is crossed twice and 00:03
    // once.
    run.ticks(t, at(day, hm(23, 30)), 24 * 3600 + 1800); // until 00:00 two days on
    int starts1 = 0, starts2 = 0;
    for (const DueList& list : run.dueByMinute)
        for (const DueAnnouncement& d : list) {
            // The bool adds as 0 or 1.
            starts1 += d.slot == 1 && d.announcement == 4;
            starts2 += d.slot == 2 && d.announcement == 4;
        }
    QCOMPARE(starts1, 2); // 23:50 on both evenings
    QCOMPARE(starts2, 1); // 00:03 of the next day
}

void TestMinuteScheduler::sameMinuteTwiceSoundsNothingTwice()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    Run run;
    // A tick at 08:00:05 passes minute 08:00 at once.
    run.ticks(t, at(day, hm(8, 0, 5)), 1);
    QCOMPARE(run.dueByMinute.value(480), DueList({ { 1, 4 } }));
    // Stop and Start again within the minute: timenow1 survives, so no pass runs until 08:01.
    run.ticks(t, at(day, hm(8, 0, 40)), 19);
    QCOMPARE(run.passes.size(), 1);
}

void TestMinuteScheduler::clockSetBackSoundsNothingTwice()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    Run run;
    // 07:50 to 08:05 sounds 1 at 07:52 through 4 at 08:00.
    run.ticks(t, at(day, hm(7, 50)), 15 * 60);
    run.ticks(t, at(day, hm(7, 5)), 60 * 60); // the clock jumps back by an hour
    int total = 0;
    for (const DueList& list : run.dueByMinute)
        total += list.size();
    QCOMPARE(total, 5); // 1, 2, 8, 3 and 4 once each
    // The repeated passes still keep the fields and the panel up to date.
    QCOMPARE(run.fields.timenow1, 8 * 60 + 4);
    QCOMPARE(run.fields.dendtime, 116);
}

void TestMinuteScheduler::eachRunSoundsAMinuteOnce_data()
{
    QTest::addColumn<Stretches>("stretches");
    QTest::addColumn<QStringList>("sounded"); // "HH:mm slot/announcement", in order

    const QStringList morning { "07:52 1/1", "07:54 1/2", "07:56 1/8", "07:57 1/3", "08:00 1/4" };
    // beginRun forgets what the earlier run sounded, so after the clock goes back to 07:10 and
    // Start is pressed, 08:00's 4 sounds again along with every earlier announcement.
    QTest::newRow("rehearsal, clock set back to 07:10, started again")
        << Stretches { { true, hm(7, 59, 40), 40 }, { true, hm(7, 10), 51 * 60 } }
        << QStringList { "08:00 1/4" } + morning;
    // The second Start falls in 07:59, not the last passed minute 08:00, so timenow1 does not hold
    // it back and 08:00 sounds anew.
    QTest::newRow("rehearsal, clock set back to 07:59:50, started again")
        << Stretches { { true, hm(7, 59, 40), 40 }, { true, hm(7, 59, 50), 20 } }
        << QStringList { "08:00 1/4", "08:00 1/4" };
    // Without beginRun the run remembers 08:00 and sounds nothing on reaching it again.
    QTest::newRow("clock set back during one run") << Stretches { { true, hm(7, 59, 40), 40 },
        { false, hm(7, 59, 50), 20 } } << QStringList { "08:00 1/4" };
    // The second Start is in 08:00, the minute of the last pass, so timenow1 keeps it from passing
    // that minute again.
    QTest::newRow("Stop and Start within the minute")
        << Stretches { { true, hm(8, 0, 5), 20 }, { true, hm(8, 0, 40), 20 } } << QStringList { "08:00 1/4" };
}

// What a run has sounded belongs to that run: "启动" begins afresh, while timenow1 still keeps a Start within
// the minute of the last pass from passing that minute again.
void TestMinuteScheduler::eachRunSoundsAMinuteOnce()
{
    QFETCH(Stretches, stretches);
    QFETCH(QStringList, sounded);
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    MinuteScheduler scheduler;
    BroadcastFields fields = startupFields();
    QStringList heard;
    for (const Stretch& stretch : stretches) {
        if (stretch.start)
            scheduler.beginRun();
        for (int i = 0; i < stretch.seconds; ++i) {
            const auto pass = scheduler.tick(at(day, stretch.from.addSecs(i)), t, fields);
            // A tick with no pass contributes an empty list.
            for (const DueAnnouncement& due : pass ? pass->due : DueList {})
                heard << QStringLiteral("%1 %2/%3")
                             .arg(stretch.from.addSecs(i).toString(QStringLiteral("HH:mm")))
                             .arg(due.slot)
                             .arg(due.announcement);
        }
    }
    QCOMPARE(heard, sounded);
}

void TestMinuteScheduler::rulesOutsideTheDayNeverHold()
{
    TimetableTexts t;
    t[0] = slot("晚自习", "23", "50", "20"); // ends at minute 1450
    t[1] = slot("早读", "0", "5", "30"); // Announcement 1 would be at minute -3
    Run run;
    // Slot 1's end at 1450 and slot 2's announcement 1 at -3 lie outside 0..1439 and must not wrap
    // onto 00:10 (1450-1440) or 23:57 (-3+1440).
    run.ticks(t, at(day, hm(0, 0, 30)), 24 * 3600 - 60);
    for (const DueList& list : run.dueByMinute)
        for (const DueAnnouncement& d : list) {
            QVERIFY(!(d.slot == 1 && d.announcement == 6));
            QVERIFY(!(d.slot == 2 && d.announcement == 1));
        }
    QCOMPARE(run.dueByMinute.value(23 * 60 + 50), DueList({ { 1, 4 } }));
}

void TestMinuteScheduler::conversionErrorStopsThePassEveryMinute()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "120");
    t[1] = slot("数学", "abc", "00", "60");
    t[2] = slot("英语", "08", "00", "60");
    Run run;
    // Two minutes of ticks give two passes, 08:00 and 08:01, and each stops at slot 2's hour text.
    run.ticks(t, at(day, hm(8, 0)), 120);
    QCOMPARE(run.passes.size(), 2);
    for (const MinutePass& pass : run.passes)
        QCOMPARE(pass.error, QStringLiteral("'abc' is not a valid integer value"));
    // Slot 1 was evaluated before the error; slot 3 never is.
    QCOMPARE(run.passes.first().due, DueList({ { 1, 4 } }));
    // The summary also holds only the slots before the failing one.
    QCOMPARE(run.fields.subject, QStringLiteral("  今日考试科目 \r\r语文 08:00  (120分钟)   "));
}

void TestMinuteScheduler::soundingStepsFollowCueAndVoice()
{
    BroadcastFields f = startupFields();
    f.str04 = QStringLiteral("考试开始，考生开始答题");
    f.s4 = QStringLiteral("c04.wav");
    f.s5 = QStringLiteral("c05.wav");
    // With ftts off, each step list plays files: the cue (s0 for 4, s00 for 5), then the
    // announcement's own file.
    QCOMPARE(MinuteScheduler::soundingSteps(f, 4),
        QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::file("c04.wav") }));
    QCOMPARE(MinuteScheduler::soundingSteps(f, 5),
        QList<SoundStep>({ SoundStep::file("whistling.wav"), SoundStep::file("c05.wav") }));
    // ftts replaces the announcement's file with speech of its text.
    f.ftts = true;
    QCOMPARE(MinuteScheduler::soundingSteps(f, 4),
        QList<SoundStep>({ SoundStep::file("ringing.wav"), SoundStep::speech(f.str04) }));
    // fringing off drops the cue step.
    f.fringing = false;
    QCOMPARE(MinuteScheduler::soundingSteps(f, 4), QList<SoundStep>({ SoundStep::speech(f.str04) }));
}

void TestMinuteScheduler::weekRunsEveryAnnouncementOncePerDay()
{
    TimetableTexts t;
    t[0] = slot("语文", "08", "00", "150");
    t[1] = slot("数学", "10", "30", "120");
    t[2] = slot("英语", "14", "00", "120");
    t[3] = slot("物理", "16", "30", "90");
    Run run;
    run.fields.f4 = true;
    // A 20-second step still lands in every minute, so the passes match second-by-second ticking
    // over the seven days.
    run.ticks(t, at(day, hm(0, 0, 30)), 7 * 24 * 3600, 20);
    QMap<QPair<int, int>, int> count;
    for (const DueList& list : run.dueByMinute)
        for (const DueAnnouncement& d : list)
            ++count[{ d.slot, d.announcement }];
    // Four slots times announcements 1 to 8, with f4 on so 7 is included; each pair sounds once a
    // day.
    QCOMPARE(count.size(), 4 * 8);
    for (int c : count)
        QCOMPARE(c, 7);
}

QTEST_GUILESS_MAIN(TestMinuteScheduler)
#include "tst_minutescheduler.moc"
