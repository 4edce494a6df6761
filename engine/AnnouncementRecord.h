#pragma once

#include "platform/SoundOutput.h"

#include <QDate>
#include <QDateTime>
#include <QString>

struct BroadcastFields;

// What became of one Announcement that fell due, or of a replay of one: a line of the day's journal.
struct AnnouncementRecord
{
    QDate date; // the day it fell due
    int dueMinute = 0; // minute of day it fell due
    int slot = 0; // 1..6
    QString subject;
    int announcement = 0; // 1..8
    QString text; // what it says: its default text, or the text spoken for it
    QString cue; // the cue's file name, or empty when no cue sounds
    QString voice; // the voice file name, or SpeechVoice
    QDateTime started; // its first sample handed to the audio server; invalid when none was
    QDateTime ended;
    PlayOutcome outcome = PlayOutcome::NotHeard;
    QString reason; // why it was cut or not heard, in Chinese; empty when heard
    bool replay = false; // queued again by hand after a miss

    static inline const QString SpeechVoice = QStringLiteral("文字转语音");

    // "HH:MM" of a minute of day (0..1439).
    static QString clockText(int minute);

    // Sets text, cue and voice as the fields configure the Announcement now.
    void describe(const BroadcastFields& fields);

    // The journal's result: "已播放", "被打断", "未能播出：<reason>", or "重播" for a replay that was heard.
    QString result() const;
    bool heard() const { return outcome == PlayOutcome::Heard; }
    // One line naming it and what became of it, e.g. "08:00 语文 考试开始 未能播出：音频服务无响应".
    QString summary() const;
};
