/*
 * Unit tests for the pure timetable rules: reading an integer from box text, judging one time
 * box's text, deciding whether a slot is in use, and turning a slot's texts into start and end
 * minutes. Each rule is a data-driven Qt test in which the `_data` method fills a table and the
 * matching slot fetches one row at a time. `SlotChecks::check` is expected to reject text that
 * `SlotRules::readInteger` cannot read before it looks at any range. `SlotRules::times` throws
 * `ProgramError` on text that is not a number instead of returning a value.
 */
#include "platform/ProgramError.h"
#include "timetable/SlotChecks.h"
#include "timetable/SlotRules.h"

#include <QTest>

// Registers `TimeBox` with the meta-type system, which `QTest::addColumn<TimeBox>` and
// `QFETCH(TimeBox, ...)` need in order to carry the enum through the test table.
Q_DECLARE_METATYPE(TimeBox)

class TestSlotRules : public QObject
{
    Q_OBJECT

private slots:
    void readInteger_data();
    void readInteger();
    void check_data();
    void check();
    void inUse_data();
    void inUse();
    void times_data();
    void times();
    void timesOfNonNumber();
};

// Valid text is optional leading whitespace, at most one sign right before the digits, then ASCII
// digits only, and the value must fit in an `int`; anything after the last digit, even a blank,
// makes the whole text invalid.
void TestSlotRules::readInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("two digits") << "24" << true << 24;
    QTest::newRow("leading zeros") << "008" << true << 8;
    QTest::newRow("leading blanks") << "  24" << true << 24;
    QTest::newRow("leading tab") << "\t7" << true << 7;
    QTest::newRow("plus") << "+5" << true << 5;
    QTest::newRow("minus") << "-5" << true << -5;
    QTest::newRow("minus zero") << "-0" << true << 0;
    QTest::newRow("int max") << "2147483647" << true << 2147483647;
    // Writing `-2147483648` as an `int` literal would negate a value that is already too large for
    // `int`, so the smallest `int` is built from a `long long` and cast.
    QTest::newRow("int min") << "-2147483648" << true << int(-2147483648LL);

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("only blanks") << "  " << false << 0;
    QTest::newRow("lone minus") << "-" << false << 0;
    QTest::newRow("lone plus") << "+" << false << 0;
    QTest::newRow("blank after sign") << "- 5" << false << 0;
    QTest::newRow("two signs") << "--5" << false << 0;
    QTest::newRow("trailing blank") << "5 " << false << 0;
    QTest::newRow("letter after") << "2a" << false << 0;
    QTest::newRow("letters") << "abc" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    QTest::newRow("hex 0x") << "0x10" << false << 0;
    QTest::newRow("hex dollar") << "$10" << false << 0;
    // Characters Unicode counts as digits but that are not ASCII are rejected, so only `0` to `9`
    // count.
    QTest::newRow("full-width digit") << "\uFF12" << false << 0;
    QTest::newRow("arabic-indic digit") << "\u0663" << false << 0;
    // Values one past either end of the `int` range are rejected rather than wrapped or clamped.
    QTest::newRow("above int max") << "2147483648" << false << 0;
    QTest::newRow("below int min") << "-2147483649" << false << 0;
    QTest::newRow("twenty digits") << "99999999999999999999" << false << 0;
}

void TestSlotRules::readInteger()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);

    const auto result = SlotRules::readInteger(text);
    // An empty result means invalid; the value is compared only for rows that expect a valid
    // result.
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

void TestSlotRules::check_data()
{
    QTest::addColumn<TimeBox>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("resetText");

    // These two texts are the only rejection messages `check` is expected to give: one for text
    // that cannot be read as a number and one for a number outside the box's range.
    const QString notANumber = QStringLiteral("只能输入数字！");
    const QString outOfRange = QStringLiteral("输入的时间不符合要求！");

    // Empty text is accepted in every box, so a box may be cleared without a message.
    QTest::newRow("hour empty") << TimeBox::Hour << ""
                                << ""
                                << "";
    QTest::newRow("hour 0") << TimeBox::Hour << "0"
                            << ""
                            << "";
    QTest::newRow("hour 24") << TimeBox::Hour << "24"
                             << ""
                             << "";
    // Hours run from 0 to 24 inclusive, so 24 is accepted and both 25 and -1 are out of range even
    // though they are read as numbers.
    QTest::newRow("hour 25") << TimeBox::Hour << "25" << outOfRange << "";
    QTest::newRow("hour -1") << TimeBox::Hour << "-1" << outOfRange << "";
    QTest::newRow("hour lone minus") << TimeBox::Hour << "-" << notANumber << "";
    QTest::newRow("hour 2a") << TimeBox::Hour << "2a" << notANumber << "";
    QTest::newRow("hour with leading blank") << TimeBox::Hour << " 8"
                                             << ""
                                             << "";

    QTest::newRow("minute empty") << TimeBox::Minute << ""
                                  << ""
                                  << "";
    QTest::newRow("minute 6") << TimeBox::Minute << "6"
                              << ""
                              << "";
    QTest::newRow("minute 59") << TimeBox::Minute << "59"
                               << ""
                               << "";
    // Only the minute box asks for a reset, to "00", and only when the number is out of range (0
    // to 59); text that is not a number gets an empty reset text here too.
    QTest::newRow("minute 60") << TimeBox::Minute << "60" << outOfRange << "00";
    QTest::newRow("minute -5") << TimeBox::Minute << "-5" << outOfRange << "00";
    QTest::newRow("minute lone minus") << TimeBox::Minute << "-" << notANumber << "";
    QTest::newRow("minute letters") << TimeBox::Minute << "ab" << notANumber << "";

    QTest::newRow("duration 0") << TimeBox::Duration << "0"
                                << ""
                                << "";
    QTest::newRow("duration 200") << TimeBox::Duration << "200"
                                  << ""
                                  << "";
    // Durations run from 0 to 200 inclusive.
    QTest::newRow("duration 201") << TimeBox::Duration << "201" << outOfRange << "";
    QTest::newRow("duration 250") << TimeBox::Duration << "250" << outOfRange << "";
    QTest::newRow("duration -1") << TimeBox::Duration << "-1" << outOfRange << "";
    QTest::newRow("duration lone minus") << TimeBox::Duration << "-" << notANumber << "";
    // Eleven digits overflow `int`, so `readInteger` has no value and the verdict is "not a
    // number" rather than "out of range".
    QTest::newRow("duration huge") << TimeBox::Duration << "99999999999" << notANumber << "";
}

void TestSlotRules::check()
{
    QFETCH(TimeBox, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, resetText);

    const CheckVerdict verdict = SlotChecks::check(box, text);
    QCOMPARE(verdict.message, message);
    // `accepted()` must agree with the message being empty; the reset text is checked only on
    // rejection because an accepted verdict has no reset text to compare.
    QCOMPARE(verdict.accepted(), message.isEmpty());
    if (!verdict.accepted())
        QCOMPARE(verdict.resetText, resetText);
}

void TestSlotRules::inUse_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("inUse");

    // A slot is in use when hour, minute and duration are all non-empty; the subject is not
    // consulted, as the "empty subject" row shows.
    QTest::newRow("all filled") << "语文"
                                << "8"
                                << "00"
                                << "120" << true;
    QTest::newRow("empty subject") << ""
                                   << "8"
                                   << "00"
                                   << "120" << true;
    QTest::newRow("no hour") << "语文"
                             << ""
                             << "00"
                             << "120" << false;
    QTest::newRow("no minute") << "语文"
                               << "8"
                               << ""
                               << "120" << false;
    QTest::newRow("no duration") << "语文"
                                 << "8"
                                 << "00"
                                 << "" << false;
    // The untouched state of a slot has minute "00" but empty hour and duration, so it is not in
    // use.
    QTest::newRow("start state") << ""
                                 << ""
                                 << "00"
                                 << "" << false;
}

void TestSlotRules::inUse()
{
    QFETCH(QString, subject);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, duration);
    QFETCH(bool, inUse);

    QCOMPARE(SlotRules::inUse({ subject, hour, minute, duration }), inUse);
}

void TestSlotRules::times_data()
{
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    // Start is hour × 60 + minute and end is start + duration; for example "8", "5", "90" gives 8
    // × 60 + 5 = 485 and 485 + 90 = 575.
    QTest::newRow("08:00 for 120") << "08"
                                   << "00"
                                   << "120" << 480 << 600;
    QTest::newRow("unpadded") << "8"
                              << "5"
                              << "90" << 485 << 575;
    QTest::newRow("hour 24") << "24"
                             << "0"
                             << "30" << 1440 << 1470;
    // Times are not wrapped at midnight: 23:30 plus 60 ends at 1470, past the 1440 minutes of a
    // day.
    QTest::newRow("past midnight") << "23"
                                   << "30"
                                   << "60" << 1410 << 1470;
    QTest::newRow("zero duration") << "9"
                                   << "0"
                                   << "0" << 540 << 540;
    // `times` applies no range check, so an hour of 30 read from a file gives 30 × 60 = 1800.
    QTest::newRow("imported out of range") << "30"
                                           << "0"
                                           << "0" << 1800 << 1800;
}

void TestSlotRules::times()
{
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, duration);
    QFETCH(int, start);
    QFETCH(int, end);

    const SlotTimes times = SlotRules::times({ QString(), hour, minute, duration });
    QCOMPARE(times.start, start);
    QCOMPARE(times.end, end);
    // The stored duration must equal end minus start, so all three fields stay consistent.
    QCOMPARE(times.duration, end - start);
}

void TestSlotRules::timesOfNonNumber()
{
    try {
        // Reaching `QFAIL` means no exception was thrown; the message must quote the text it could
        // not read.
        SlotRules::times({ QString(), QStringLiteral("abc"), QStringLiteral("0"), QStringLiteral("30") });
        QFAIL("no error for a non-number");
    } catch (const ProgramError& e) {
        QCOMPARE(e.message(), QStringLiteral("'abc' is not a valid integer value"));
    }
}

// Creates a `QCoreApplication`-based `main` that runs every private slot; the `.moc` include is
// needed because the `Q_OBJECT` class is declared in this `.cpp` file.
QTEST_GUILESS_MAIN(TestSlotRules)
#include "tst_slotrules.moc"
