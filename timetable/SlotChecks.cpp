/*
 * Validates the text of an hour, minute or duration box. An empty text is accepted. A text that
 * SlotRules::readInteger refuses is refused and cleared. An integer outside the box's inclusive
 * range is refused and gets that box's reset text.
 */
#include "timetable/SlotChecks.h"

#include "timetable/SlotRules.h"

namespace {

struct Range
{
    int low;
    int high;
    const char* resetText;
};

Range rangeOf(TimeBox box)
{
    switch (box) {
    case TimeBox::Hour:
        return { 0, 24, "" }; // 24 is accepted on purpose: it has always been
    case TimeBox::Minute:
        return { 0, 59, "00" };
    case TimeBox::Duration:
        return { 0, 200, "" };
    }
    Q_UNREACHABLE();
}

} // namespace

namespace SlotChecks {

QString notANumberMessage()
{
    return QStringLiteral("只能输入数字！");
}

QString outOfRangeMessage()
{
    return QStringLiteral("输入的时间不符合要求！");
}

CheckVerdict check(TimeBox box, const QString& text)
{
    if (text.isEmpty())
        return {};
    const auto value = SlotRules::readInteger(text);
    if (!value)
        return { notANumberMessage(), QString() };
    const Range range = rangeOf(box);
    // Both bounds are inclusive, so a minute of 59 passes and 60 resets the box to "00".
    if (*value < range.low || *value > range.high)
        return { outOfRangeMessage(), QString::fromLatin1(range.resetText) };
    return {};
}

} // namespace SlotChecks
