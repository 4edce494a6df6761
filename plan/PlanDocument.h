#pragma once

#include "engine/DayPlan.h"

#include <QStringList>

// The day's plan as a table of texts, and the files the exam office takes away: a CSV for a spreadsheet and a
// PDF for the wall.
namespace PlanDocument {

enum Column { Due, Start, Slot, Subject, Announcement, Text, Cue, Played, Note };
QStringList header();
// One row: "HH:MM", "HH:MM:SS" (with "约" when it rests on a speech estimate, empty when it does not sound),
// slot, subject, "4 考试开始", text, cue, voice file or "文字转语音", warnings joined by "；".
QStringList row(const PlannedSounding& item);

// UTF-8 with a byte order mark (spreadsheets then read the Chinese), CR LF, RFC 4180 quoting; written whole
// or not at all. Throws ProgramError("Unable to write to <path>").
void writeCsv(const QString& path, const DayPlan& plan);
// A4 portrait, the title and the date on top, the table below over as many pages as it needs. Throws
// ProgramError("Unable to write to <path>").
void writePdf(const QString& path, const QString& title, const DayPlan& plan);

} // namespace PlanDocument
