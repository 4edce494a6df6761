/*
 * Parses slot texts strictly and turns a slot's three texts into start and end minutes.
 * readInteger answers std::nullopt for a bad text, while toInteger and times throw ProgramError.
 */
#include "timetable/SlotRules.h"

#include "platform/ProgramError.h"

#include <algorithm>
#include <limits>

namespace SlotRules {

std::optional<int> readInteger(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces and tabs may lead. A trailing blank is refused by the digit loop, so " 7" gives
    // 7 but "7 " gives nothing.
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // An empty text, blanks alone or a lone sign has no digits, so it is refused.
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // The limit is int max + 1 so that "-2147483648" still fits once negated. Any further
        // digit would only make the value larger.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

int toInteger(const QString& text)
{
    const auto value = readInteger(text);
    if (!value)
        throw ProgramError::notAnInteger(text);
    return *value;
}

bool inUse(const SlotTexts& slot)
{
    return !slot.hour.isEmpty() && !slot.minute.isEmpty() && !slot.duration.isEmpty();
}

SlotTimes times(const SlotTexts& slot)
{
    const int hour = toInteger(slot.hour);
    const int minute = toInteger(slot.minute);
    const int duration = toInteger(slot.duration);
    // 64-bit arithmetic so that absurd imported values cannot overflow; results are clamped to int.
    const qint64 start = qint64(hour) * 60 + minute;
    const qint64 end = start + duration;
    auto clamp = [](qint64 v) {
        return int(
            std::clamp<qint64>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    return { clamp(start), clamp(end), duration };
}

} // namespace SlotRules
