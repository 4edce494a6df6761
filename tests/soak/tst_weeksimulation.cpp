#include "soak/WeekSimulation.h"

#include <QTest>

namespace {

// One day of the simulation's timetable with the default offsets and Announcement 7 on, minute by minute: in
// the minute slot 1 ends and slot 2 starts, slot 1's Announcement 6 comes before slot 2's Announcement 4.
const QList<int> DayOrder = {
    1, 2, 8, 3, 4, 7, 5, // slot 1, 07:52 ... 10:15
    1, 2, 8, 3, 6, 4, 7, 5, 6, // slot 2 from 10:22, with slot 1's end at 10:30
    1, 2, 8, 3, 4, 7, 5, 6, // slot 3
    1, 2, 8, 3, 4, 7, 5, 6, // slot 4
};

// Cue then file for each Announcement, in the female voice set.
QList<SoundStep> stepsOf(const QList<int>& announcements)
{
    QList<SoundStep> steps;
    for (int n : announcements) {
        const bool bell = n == 1 || n == 4 || n == 6;
        steps << SoundStep::file(bell ? QStringLiteral("ringing.wav") : QStringLiteral("whistling.wav"))
              << SoundStep::file(QStringLiteral("c0%1.wav").arg(n));
    }
    return steps;
}

} // namespace

class TestWeekSimulation : public QObject
{
    Q_OBJECT
private slots:
    void everyDaySoundsItsAnnouncementsOnceInOrder_data();
    void everyDaySoundsItsAnnouncementsOnceInOrder();
};

void TestWeekSimulation::everyDaySoundsItsAnnouncementsOnceInOrder_data()
{
    QTest::addColumn<int>("soundSeconds");
    QTest::newRow("sounds of a few seconds") << 3;
    // Cue and file together outlast the gaps between 07:52, 07:54, 07:56 and 07:57: the queue backs up.
    QTest::newRow("sounds longer than a minute") << 90;
}

void TestWeekSimulation::everyDaySoundsItsAnnouncementsOnceInOrder()
{
    QFETCH(int, soundSeconds);
    WeekSimulation week;
    week.start();
    week.run(7, 10, soundSeconds);

    QMap<QDate, QList<SoundStep>> byDay;
    for (const auto& [day, step] : week.sounded)
        byDay[day] << step;
    QCOMPARE(byDay.size(), 7);
    const QList<SoundStep> expected = stepsOf(DayOrder);
    for (auto it = byDay.cbegin(); it != byDay.cend(); ++it) {
        if (it.value() != expected)
            QFAIL(
                qPrintable(QStringLiteral("day %1 sounded differently").arg(it.key().toString(Qt::ISODate))));
    }
    QVERIFY(week.examRun->queue().isIdle());
    QVERIFY(week.messages.all.isEmpty());
}

QTEST_MAIN(TestWeekSimulation)
#include "tst_weeksimulation.moc"
