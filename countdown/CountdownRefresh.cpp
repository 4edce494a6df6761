/*
 * Turns the broadcast fields and the time of day into what the countdown screen shows each second.
 * refresh picks a mode, clamps the seconds left at zero, then either fills the bar full green or
 * has showProgress scale it by the exam's length, and formats the digits and seconds. The caller
 * draws the ColourAnimation through colours(), and refresh moves it one step per call.
 */
#include "countdown/CountdownRefresh.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

const QColor BarGreen(0, 128, 0);

// Pads to at least two digits: 7 gives "07", while 42 stays "42".
QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The turn comes after the move, so a channel at 127 with step 2 reaches 129 before its step
// becomes −2.
void walk(ColourAnimation::Channel& channel)
{
    channel.value += channel.step;
    if (channel.value > 128)
        channel.step = -std::abs(channel.step);
    if (channel.value < 64)
        channel.step = std::abs(channel.step);
}

void drawChannel(ColourAnimation::Channel& channel, QRandomGenerator& random)
{
    channel.value = int(random.bounded(64, 128));
}

void drawStep(ColourAnimation::Channel& channel, QRandomGenerator& random)
{
    channel.step = random.bounded(2) == 0 ? -2 : -1;
}

void showFullBar(CountdownView& view)
{
    view.barPart = 1;
    view.barWhole = 1;
    view.barColour = BarGreen;
    view.percent = QStringLiteral("100.00%");
    view.percentVisible = false;
}

} // namespace

int roundHalfEven(double value)
{
    // The default floating-point rounding mode rounds ties to even.
    return int(std::nearbyint(value));
}

QString summaryLines(const QString& subject)
{
    QString lines = subject;
    // Pairs are replaced first, so "\r\n" becomes one line break rather than two.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

void ColourAnimation::draw(QRandomGenerator& random)
{
    drawChannel(red, random);
    drawChannel(green, random);
    drawChannel(blue, random);
    drawStep(red, random);
    drawStep(green, random);
    drawStep(blue, random);
}

void ColourAnimation::step()
{
    walk(red);
    walk(green);
    walk(blue);
}

QColor ColourAnimation::caption() const
{
    // Each component is 90 minus the channel value, masked into 0…255: a value of 70 gives 20, and
    // 100 gives −10, which masks to 246.
    return QColor((90 - red.value) & 0xff, (90 - green.value) & 0xff, (90 - blue.value) & 0xff);
}

CountdownRefresh::CountdownRefresh(QLocale locale)
    : m_locale(std::move(locale))
{
}

CountdownMode CountdownRefresh::mode(const BroadcastFields& fields)
{
    const int db = fields.dbegintime;
    const int de = fields.dendtime;
    if (db == BroadcastFields::None && de == BroadcastFields::None)
        return CountdownMode::DayOver;
    // An exam that ends in the very minute the next one starts (db = de) is still in progress.
    return de <= db ? CountdownMode::ExamInProgress : CountdownMode::NextExam;
}

qint64 CountdownRefresh::targetSecond(const BroadcastFields& fields)
{
    switch (mode(fields)) {
    case CountdownMode::ExamInProgress:
        // The fields' times are minutes of the day, so 690 (11:30) becomes second 41400, the unit
        // of secondOfDay.
        return qint64(fields.endtime) * 60;
    case CountdownMode::NextExam:
        return qint64(fields.begintime) * 60;
    case CountdownMode::DayOver:
        break;
    }
    return 0;
}

qint64 CountdownRefresh::wholeSeconds(int totaltime)
{
    // Any length of zero or below falls back to 100 seconds, so the divisions in showProgress
    // never meet zero.
    return totaltime > 0 ? qint64(totaltime) * 60 : 100;
}

const QString& CountdownRefresh::captionExamEnds()
{
    static const QString caption = QStringLiteral("本堂考试结束倒计时：");
    return caption;
}

const QString& CountdownRefresh::captionNextExam()
{
    static const QString caption = QStringLiteral("下堂考试正式开考倒计时：");
    return caption;
}

const QString& CountdownRefresh::captionExamSoon()
{
    static const QString caption = QStringLiteral("本堂考试即将开考，倒计时：");
    return caption;
}

const QString& CountdownRefresh::captionDayOver()
{
    static const QString caption = QStringLiteral("今天的考试已经结束，请重新设置考试时间或退出本软件！");
    return caption;
}

CountdownView CountdownRefresh::refresh(const BroadcastFields& fields, int secondOfDay)
{
    CountdownView view;
    view.mode = mode(fields);
    view.summary = summaryLines(fields.subject);
    // The day-over view leaves digits and seconds empty and skips the colour step.
    if (view.mode == CountdownMode::DayOver) {
        showFullBar(view);
        view.caption = captionDayOver();
        return view;
    }

    // Late minute passes can leave the target behind the clock for a moment: show zero, not minus.
    const qint64 remaining = std::max<qint64>(0, targetSecond(fields) - secondOfDay);
    if (view.mode == CountdownMode::ExamInProgress) {
        view.caption = captionExamEnds();
        showProgress(view, remaining, fields.totaltime);
    } else {
        showFullBar(view);
        // At exactly 600 seconds left the caption already reads as soon, because only more than
        // SoonSeconds keeps the next-start caption.
        view.caption = remaining > SoonSeconds ? captionNextExam() : captionExamSoon();
    }

    // For 3725 seconds left: hours 1 and minutes 2, so the digits read "01:02" and the seconds
    // ":05". Under an hour, 59 seconds reads "00" and ":59".
    const qint64 hours = remaining / 3600;
    const qint64 minutes = remaining % 3600 / 60;
    view.digits = hours >= 1 ? twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) : twoDigits(minutes);
    view.seconds = QLatin1Char(':') + twoDigits(remaining % 60);
    m_colours.step();
    return view;
}

void CountdownRefresh::showProgress(CountdownView& view, qint64 remaining, int totaltime) const
{
    const qint64 whole = wholeSeconds(totaltime);
    // More time left than the exam lasts (its start minute after a shorter exam, overlapping slots) counts
    // as all of it. Exact products keep the ties of the rounding exact.
    const qint64 part = std::min(remaining, whole);
    // Part 1 of whole 3 gives 3333.33, which rounds to 3333 hundredths and shows as "33.33%". The
    // shortest form drops trailing zeros, so a quarter reads "25%", and the separator follows the
    // locale.
    const int hundredths = roundHalfEven(part * 10000.0 / whole);
    view.percent
        = m_locale.toString(hundredths / 100.0, 'f', QLocale::FloatingPointShortest) + QLatin1Char('%');
    view.percentVisible = true;
    view.barPart = part;
    view.barWhole = whole;
    // Green rises with the share left and red falls with it: all of it gives (0, 128, 0), half
    // gives (64, 64, 0) and none gives (128, 0, 0).
    const int g = roundHalfEven(part * 128.0 / whole);
    view.barColour = QColor(128 - g, g, 0);
}
