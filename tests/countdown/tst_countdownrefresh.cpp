/*
 * Checks the countdown logic behind the exam broadcast display: CountdownRefresh turns
 * BroadcastFields and a second of the day into a CountdownView (mode, caption, digit text, percent
 * and bar), and steps the ColourAnimation that tints the digits. A data table drives refresh row
 * by row in the C locale. Separate slots pin the locale's decimal separator, the summary's line
 * breaks, each colour channel's bounce between 64 and 128, and the random draws of colours and
 * slogans. Every random draw is checked against a second generator with the same seed, so the
 * results are repeatable.
 */
#include "countdown/CountdownRefresh.h"
#include "countdown/Slogans.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Marks a field with nothing scheduled; a row with both start and end set to None is the day-over
// case.
constexpr int None = BroadcastFields::None;

// Start and end are minutes of the day (480 is 08:00) and totaltime is the exam length in minutes.
// The rows read the time left as begintime or endtime times 60, minus the current second, clamped
// at zero. The target is picked by the smaller of dbegintime and dendtime, and a tie goes to the
// end. Example: endtime 600 at 09:59:51 leaves 36000 − 35991 = 9 s.
BroadcastFields scheduled(int begintime, int dbegintime, int endtime, int dendtime, int totaltime)
{
    BroadcastFields fields;
    fields.begintime = begintime;
    fields.dbegintime = dbegintime;
    fields.endtime = endtime;
    fields.dendtime = dendtime;
    fields.totaltime = totaltime;
    return fields;
}

// Whole seconds since midnight, with milliseconds dropped; 07:49:30 gives 28170.
int secondOfDay(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 1000;
}

// Captions the view is compared with; in the day-over case there are no digits and the seconds
// part is empty.
const QString Ending = QStringLiteral("本堂考试结束倒计时：");
const QString NextLater = QStringLiteral("下堂考试正式开考倒计时：");
const QString NextSoon = QStringLiteral("本堂考试即将开考，倒计时：");
const QString DayOver = QStringLiteral("今天的考试已经结束，请重新设置考试时间或退出本软件！");
// Colour of a full bar and of every view that hides the percentage.
const QColor Green(0, 128, 0);

} // namespace

class TestCountdownRefresh : public QObject
{
    Q_OBJECT

private slots:
    void refresh_data();
    void refresh();
    void percentUsesTheLocalesDecimalSeparator();
    void summaryShowsCarriageReturnsAsLines();
    void colourStep_data();
    void colourStep();
    void coloursStepOnlyWhileCounting();
    void colourDrawStaysInRange();
    void slogansKeepTheirOrderAndRepeats();
    void sloganDrawsUseTheGivenGenerator();
};

void TestCountdownRefresh::refresh_data()
{
    QTest::addColumn<BroadcastFields>("fields");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<bool>("percentVisible");
    QTest::addColumn<int>("barWidth"); // of a 1000-pixel panel
    QTest::addColumn<QColor>("barColour");

    // The mode column holds the enum as an int, so QTEST can compare it with view.mode cast the
    // same way.
    const int inProgress = int(CountdownMode::ExamInProgress);
    const int next = int(CountdownMode::NextExam);
    const int over = int(CountdownMode::DayOver);

    // One exam, 08:00 for 120 minutes, after start-up (totaltime 1000).
    QTest::newRow("07:49:30 more than ten minutes to the start")
        << scheduled(480, 11, 600, 131, 1000) << QTime(7, 49, 30) << next << NextLater << "10"
        << ":30"
        << "100.00%" << false << 1000 << Green;
    // 28800 − 28200 = 600 s left. Exactly ten minutes already takes the NextSoon caption, while
    // the 630 s in the row above did not.
    QTest::newRow("07:50:00 exactly ten minutes is about to begin")
        << scheduled(480, 10, 600, 130, 1000) << QTime(7, 50) << next << NextSoon << "10"
        << ":00"
        << "100.00%" << false << 1000 << Green;
    // 3600 of 7200 s left. The bar colour moves from green to red with the fraction: 128 × 0.5 =
    // 64 in green and the other 64 in red.
    QTest::newRow("09:00:00 half the exam left")
        << scheduled(None, None, 600, 60, 120) << QTime(9, 0) << inProgress << Ending << "01:00"
        << ":00"
        << "50%" << true << 500 << QColor(64, 64, 0);
    QTest::newRow("after the 10:00 pass the day is over")
        << scheduled(None, None, None, None, 120) << QTime(10, 0, 5) << over << DayOver << ""
        << ""
        << "100.00%" << false << 1000 << Green;

    // totaltime 1000 is the start-up value, so 7200 of 60000 s shows 12% and a 120-pixel bar, with
    // green 15 and red 113.
    QTest::newRow("start-up totaltime in the start minute: about 12%")
        << scheduled(None, None, 600, 120, 1000) << QTime(8, 0) << inProgress << Ending << "02:00"
        << ":00"
        << "12%" << true << 120 << QColor(113, 15, 0);
    // 7141/60000 is 11.902%. Two decimals with trailing zeros dropped give "11.9%", and the bar
    // rounds 119.02 to 119.
    QTest::newRow("start-up totaltime at the end of the start minute")
        << scheduled(None, None, 600, 120, 1000) << QTime(8, 0, 59) << inProgress << Ending << "01:59"
        << ":01"
        << "11.9%" << true << 119 << QColor(113, 15, 0);
    QTest::newRow("one decimal kept, trailing zero dropped")
        << scheduled(None, None, 600, 105, 120) << QTime(8, 15) << inProgress << Ending << "01:45"
        << ":00"
        << "87.5%" << true << 875 << QColor(16, 112, 0);

    // 9 s of 7200 s is 12.5 hundredths of a percent, 27 s is 37.5: ties go to the even neighbour.
    QTest::newRow("percentage tie rounds down to even")
        << scheduled(None, None, 600, 1, 120) << QTime(9, 59, 51) << inProgress << Ending << "00"
        << ":09"
        << "0.12%" << true << 1 << QColor(128, 0, 0);
    QTest::newRow("percentage tie rounds up to even")
        << scheduled(None, None, 600, 1, 120) << QTime(9, 59, 33) << inProgress << Ending << "00"
        << ":27"
        << "0.38%" << true << 4 << QColor(128, 0, 0);

    // With no usable length, the fraction is the time left over 100 s: 50 s left at 09:59:10 gives
    // 50%.
    QTest::newRow("totaltime 0 counts against 100 seconds")
        << scheduled(None, None, 600, 1, 0) << QTime(9, 59, 10) << inProgress << Ending << "00"
        << ":50"
        << "50%" << true << 500 << QColor(64, 64, 0);
    QTest::newRow("negative totaltime counts against 100 seconds")
        << scheduled(None, None, 600, 1, -5) << QTime(9, 59, 35) << inProgress << Ending << "00"
        << ":25"
        << "25%" << true << 250 << QColor(96, 32, 0);

    // 66600 − 28800 = 37800 s, so the digits show hours and minutes as "10:30" and the seconds
    // part stands alone as ":00".
    QTest::newRow("more than ten hours shows two-digit hours (r = 37800)")
        << scheduled(1110, 630, None, None, 1000) << QTime(8, 0) << next << NextLater << "10:30"
        << ":00"
        << "100.00%" << false << 1000 << Green;
    QTest::newRow("under an hour shows zero-padded minutes only (r = 59)")
        << scheduled(None, None, 600, 1, 120) << QTime(9, 59, 1) << inProgress << Ending << "00"
        << ":59"
        << "0.82%" << true << 8 << QColor(127, 1, 0);
    QTest::newRow("hours, minutes and seconds (r = 3725)")
        << scheduled(None, None, 600, 63, 120) << QTime(8, 57, 55) << inProgress << Ending << "01:02"
        << ":05"
        << "51.74%" << true << 517 << QColor(62, 66, 0);

    // More time left than the exam lasts: its start minute after a shorter exam.
    QTest::newRow("fraction above one is held at a full bar")
        << scheduled(None, None, 600, 120, 100) << QTime(8, 0) << inProgress << Ending << "02:00"
        << ":00"
        << "100%" << true << 1000 << Green;
    // A minute pass that comes late leaves the target behind the clock.
    QTest::newRow("end passed before its minute pass shows zero")
        << scheduled(None, None, 600, 1, 120) << QTime(10, 0, 30) << inProgress << Ending << "00"
        << ":00"
        << "0%" << true << 0 << QColor(128, 0, 0);
    // 28800 − 28810 is negative and clamps to zero. The smaller dbegintime still keeps the
    // NextExam mode, with its hidden, fixed "100.00%".
    QTest::newRow("start passed before its minute pass shows zero")
        << scheduled(480, 1, 600, 121, 1000) << QTime(8, 0, 10) << next << NextSoon << "00"
        << ":00"
        << "100.00%" << false << 1000 << Green;
    // An exam ending at 10:00 as the next starts at 10:00.
    QTest::newRow("end and next start in the same minute count down the exam")
        << scheduled(600, 60, 600, 60, 120) << QTime(9, 0) << inProgress << Ending << "01:00"
        << ":00"
        << "50%" << true << 500 << QColor(64, 64, 0);
    // 1000 minutes is 16:40, so 1800 s of a 60-minute exam remain at 16:10, which is half.
    QTest::newRow("end ahead with no start ahead counts down the exam")
        << scheduled(None, None, 1000, 30, 60) << QTime(16, 10) << inProgress << Ending << "30"
        << ":00"
        << "50%" << true << 500 << QColor(64, 64, 0);
    QTest::newRow("start ahead with no end ahead counts down to the start")
        << scheduled(840, 30, None, None, 60) << QTime(13, 30) << next << NextLater << "30"
        << ":00"
        << "100.00%" << false << 1000 << Green;
}

void TestCountdownRefresh::refresh()
{
    QFETCH(BroadcastFields, fields);
    QFETCH(QTime, time);

    // QLocale::c() fixes "." as the decimal separator that the percent column expects.
    CountdownRefresh refresher(QLocale::c());
    const CountdownView view = refresher.refresh(fields, secondOfDay(time));

    QTEST(int(view.mode), "mode");
    QTEST(view.caption, "caption");
    QTEST(view.digits, "digits");
    QTEST(view.seconds, "seconds");
    QTEST(view.percent, "percent");
    QTEST(view.percentVisible, "percentVisible");
    QTEST(view.barWidth(1000), "barWidth");
    QTEST(view.barColour, "barColour");
}

void TestCountdownRefresh::percentUsesTheLocalesDecimalSeparator()
{
    // The same 87.5% case as in the table, formatted with the German comma.
    CountdownRefresh refresher { QLocale(QLocale::German) };
    const CountdownView view
        = refresher.refresh(scheduled(None, None, 600, 105, 120), secondOfDay(QTime(8, 15)));
    QCOMPARE(view.percent, QStringLiteral("87,5%"));
}

void TestCountdownRefresh::summaryShowsCarriageReturnsAsLines()
{
    BroadcastFields fields = scheduled(None, None, None, None, 1000);
    // A lone \r and a \r\n both become \n; the spaces around each line are kept as they are.
    fields.subject = QStringLiteral("  今日考试科目 \r语文 08:00  (120分钟)   \r\n数学 14:30  (90分钟)   ");
    CountdownRefresh refresher;
    QCOMPARE(refresher.refresh(fields, 0).summary,
        QStringLiteral("  今日考试科目 \n语文 08:00  (120分钟)   \n数学 14:30  (90分钟)   "));
}

void TestCountdownRefresh::colourStep_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("nextValue");
    QTest::addColumn<int>("nextStep");

    // step adds the step to the value, then reverses the step once the value leaves 64…128; values
    // on the boundaries keep their direction.
    QTest::newRow("walks down") << 100 << -2 << 98 << -2;
    QTest::newRow("walks up") << 100 << 1 << 101 << 1;
    QTest::newRow("64 is still inside") << 65 << -1 << 64 << -1;
    // 65 − 2 = 63 falls below 64, so the step flips to +2 while the value stays at 63 for this
    // tick.
    QTest::newRow("turns up below 64") << 65 << -2 << 63 << 2;
    QTest::newRow("128 is still inside") << 127 << 1 << 128 << 1;
    QTest::newRow("turns down above 128") << 128 << 2 << 130 << -2;
}

void TestCountdownRefresh::colourStep()
{
    QFETCH(int, value);
    QFETCH(int, step);

    // The same walk on each channel, the others left where they cannot turn.
    for (int channel = 0; channel < 3; ++channel) {
        // Each untouched channel starts at {100, −1} and lands on 99, far from either turning
        // point.
        ColourAnimation colours;
        colours.red = { 100, -1 };
        colours.green = { 100, -1 };
        colours.blue = { 100, -1 };
        ColourAnimation::Channel& walked = channel == 0 ? colours.red
            : channel == 1                              ? colours.green
                                                        : colours.blue;
        walked = { value, step };

        colours.step();

        QTEST(walked.value, "nextValue");
        QTEST(walked.step, "nextStep");
        for (const ColourAnimation::Channel* other : { &colours.red, &colours.green, &colours.blue }) {
            if (other != &walked)
                QCOMPARE(other->value, 99);
        }
    }
}

void TestCountdownRefresh::coloursStepOnlyWhileCounting()
{
    CountdownRefresh refresher;
    // The channels are set on the refresher's own animation, so the step that a refresh takes can
    // be seen.
    refresher.colours().red = { 100, -1 };
    refresher.colours().green = { 70, -2 };
    refresher.colours().blue = { 128, 1 };

    // All None is the day over. The colours must not move, so the digits keep the values just set.
    refresher.refresh(scheduled(None, None, None, None, 120), 0);
    QCOMPARE(refresher.colours().digits(), QColor(100, 70, 128));

    // A counting refresh steps once: 100 − 1, 70 − 2 and 128 + 1. Blue goes past 128, so its step
    // turns to −1.
    refresher.refresh(scheduled(None, None, 600, 60, 120), secondOfDay(QTime(9, 0)));
    const ColourAnimation& colours = refresher.colours();
    QCOMPARE(colours.digits(), QColor(99, 68, 129));
    // shadow takes the channels in the order blue, red, green, and firstShadow in the order green,
    // blue, red.
    QCOMPARE(colours.shadow(), QColor(129, 99, 68));
    QCOMPARE(colours.firstShadow(), QColor(68, 129, 99));
    // 90 − channel, as an unsigned byte.
    QCOMPARE(colours.caption(), QColor(247, 22, 217));
    QCOMPARE(colours.blue.step, -1);
}

void TestCountdownRefresh::colourDrawStaysInRange()
{
    // A fixed seed makes the 200 draws repeatable.
    QRandomGenerator random(42);
    ColourAnimation colours;
    QSet<int> steps;
    for (int draw = 0; draw < 200; ++draw) {
        colours.draw(random);
        for (const ColourAnimation::Channel& channel : { colours.red, colours.green, colours.blue }) {
            QVERIFY2(channel.value >= 64 && channel.value <= 127, qPrintable(QString::number(channel.value)));
            steps.insert(channel.step);
        }
    }
    // The only steps drawn are −2 and −1, so every fresh walk begins downward.
    QCOMPARE(steps, QSet<int>({ -2, -1 }));

    // Drawn in the order red, green, blue, then their steps.
    QRandomGenerator same(7);
    QRandomGenerator again(7);
    colours.draw(same);
    // bounded(64, 128) excludes 128, which matches the 64…127 range checked above.
    QCOMPARE(colours.red.value, int(again.bounded(64, 128)));
    QCOMPARE(colours.green.value, int(again.bounded(64, 128)));
    QCOMPARE(colours.blue.value, int(again.bounded(64, 128)));
    QCOMPARE(colours.red.step, again.bounded(2) == 0 ? -2 : -1);

    // However long it runs, the walk stays within about 62…130.
    for (int second = 0; second < 3600; ++second) {
        // Starting from 64…127 with steps of at most 2, a value can pass a turning point by one
        // step before it reverses, hence the bounds 62…130.
        colours.step();
        for (const ColourAnimation::Channel& channel : { colours.red, colours.green, colours.blue })
            QVERIFY(channel.value >= 62 && channel.value <= 130);
    }
}

void TestCountdownRefresh::slogansKeepTheirOrderAndRepeats()
{
    // Positions are checked against the list one-based, so reordering or removing repeats fails
    // here.
    const QStringList& slogans = Slogans::all();
    QCOMPARE(slogans.size(), 28);
    QCOMPARE(slogans.first(), QStringLiteral("严肃考试纪律，杜绝考试作弊。"));
    const QString calm = QStringLiteral("沉着 冷静 细心 守纪");
    for (int number : { 11, 13, 22, 27, 28 })
        QCOMPARE(slogans.at(number - 1), calm);
    QCOMPARE(slogans.count(calm), 5);
    QCOMPARE(slogans.count(QStringLiteral("看清楚，想透彻，答准每道题。")), 3);
    QCOMPARE(slogans.at(17), slogans.at(1));
    QCOMPARE(slogans.at(24), slogans.at(19));
    QCOMPARE(slogans.at(22), QStringLiteral("你易他也易，就看谁细心;你难他也难，就看谁专心。"));
    // This slogan carries a trailing ideographic space (U+3000) that must be kept.
    QCOMPARE(slogans.at(25), QStringLiteral("从容应试，冷静思考") + QChar(0x3000));
    QCOMPARE(slogans.at(4), QStringLiteral("沉着冷静，发挥最佳水平"));
}

void TestCountdownRefresh::sloganDrawsUseTheGivenGenerator()
{
    // Both generators share a seed; each slogan draw uses bounded(28) as the index.
    QRandomGenerator random(2024);
    QRandomGenerator expected(2024);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(Slogans::draw(random), Slogans::all().at(int(expected.bounded(28))));

    // drawColour carries on with the same generator after the twenty slogans, taking red, green
    // and blue each from bounded(128).
    const QColor colour = Slogans::drawColour(random);
    const int red = int(expected.bounded(128));
    const int green = int(expected.bounded(128));
    const int blue = int(expected.bounded(128));
    QCOMPARE(colour, QColor(red, green, blue));
}

// Runs the slots without creating windows.
QTEST_GUILESS_MAIN(TestCountdownRefresh)
#include "tst_countdownrefresh.moc"
