#pragma once

#include "timetable/SlotRules.h"

#include <QString>
#include <array>
#include <optional>

// Timetable files: INI text with one section "exam1" ... "exam6" for each slot that was in use at export,
// holding examname, hour, minute and duration.
namespace TimetableFile {

inline constexpr const char* ProposedName = "exam.ini";

// Appends ".ini" when the name has no extension (no dot after its last path separator).
QString withIniExtension(const QString& fileName);

// Writes the slots in use, each as examname and the three integers in decimal; other slots and every other
// content of an existing file stay as they are. Writes nothing (and creates no file) when no slot is in use.
// Throws ProgramError when a value is not an integer (before anything is written) or when a write fails (the
// keys written before stay in the file).
void write(const QString& path, const TimetableTexts& texts);

// The slots the file has a section for, with their texts: a missing examname gives "科目一" ... "科目六", a
// missing or non-numeric integer gives "0".
using ImportedSlots = std::array<std::optional<SlotTexts>, SlotCount>;
ImportedSlots read(const QString& path);

// The texts after an import: the slots the file holds are replaced, the others kept.
TimetableTexts merged(TimetableTexts texts, const ImportedSlots& imported);

// After every press of the import button a minute box that reads exactly "0" shows "00".
TimetableTexts withTwoDigitZeroMinutes(TimetableTexts texts);

} // namespace TimetableFile
