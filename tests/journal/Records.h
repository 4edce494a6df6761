#pragma once

#include "engine/AnnouncementRecord.h"

// Records of 2026-06-08 as the journal tests write them.
inline AnnouncementRecord journalRecord(
    int dueMinute, const QString& text, PlayOutcome outcome = PlayOutcome::Heard, const QString& reason = {})
{
    AnnouncementRecord record;
    record.date = QDate(2026, 6, 8);
    record.dueMinute = dueMinute;
    record.slot = 1;
    record.subject = QStringLiteral("语文");
    record.announcement = 2;
    record.text = text;
    record.cue = QStringLiteral("提示音1.wav");
    record.voice = AnnouncementRecord::SpeechVoice;
    record.outcome = outcome;
    record.reason = reason;
    if (outcome != PlayOutcome::NotHeard) {
        record.started = QDateTime(record.date, QTime(0, 0).addSecs(dueMinute * 60).addMSecs(12));
        record.ended = record.started.addMSecs(8250);
    }
    return record;
}

// The n-th line the writer appends: quoting in every line, so a cut line is easy to tell from a whole one.
inline AnnouncementRecord writerRecord(int n)
{
    return journalRecord(n % 1440, QStringLiteral("第%1条，\"请考生\"\r\n停笔").arg(n));
}
