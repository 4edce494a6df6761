#pragma once

#include <QString>
#include <array>
#include <optional>

// The texts of one exam slot's four boxes. The texts are the timetable: every reader converts them when
// needed.
struct SlotTexts
{
    QString subject;
    QString hour;
    QString minute;
    QString duration;
};

constexpr int SlotCount = 6;
using TimetableTexts = std::array<SlotTexts, SlotCount>;

// Start and end of a slot in use, in minutes of day (the end may pass 1439).
struct SlotTimes
{
    int start = 0;
    int end = 0;
    int duration = 0;
};

namespace SlotRules {

// Optional leading blanks, an optional sign, then decimal digits and nothing else, within 32 bits.
std::optional<int> readInteger(const QString& text);
// As readInteger, but throws ProgramError("'<text>' is not a valid integer value").
int toInteger(const QString& text);

// In use when hour, minute and duration are all non-empty; the subject may be empty.
bool inUse(const SlotTexts& slot);
// Start = hour * 60 + minute, end = start + duration. Throws ProgramError for a text that is not an integer.
SlotTimes times(const SlotTexts& slot);

} // namespace SlotRules
