#pragma once

#include "engine/AnnouncementQueue.h"
#include "engine/Fields.h"
#include "timetable/SlotRules.h"

#include <QBitArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <optional>

// An Announcement found due in a minute pass.
struct DueAnnouncement
{
    int slot = 0; // 1..6
    int announcement = 0; // 1..8
    bool operator==(const DueAnnouncement&) const = default;
};

// An Announcement rule that is on for a slot, and the minute of day it names (outside 0..1439 it never
// comes).
struct ScheduledAnnouncement
{
    int announcement = 0; // 1..8
    int minute = 0;
};

// What one minute pass found. The pass writes subject, begintime, dbegintime, endtime, dendtime and totaltime
// into the fields as it goes, so a pass stopped by an error leaves what it had set so far.
struct MinutePass
{
    int minute = 0; // T, minute of day
    bool inProgress = false; // some slot is in progress
    QString label26; // sabc, minutes left and "分钟", or empty
    QList<DueAnnouncement> due; // slots 1..6, table order within a slot
    std::optional<QString> error; // a time text that is not an integer stopped the pass here
    bool repeated = false; // this run already passed this minute of this day (clock set back): nothing sounds
};

// The minute scheduler: on the first tick of each new minute of day it runs one minute pass over the six
// slots.
class MinuteScheduler
{
public:
    static constexpr int MinutesPerDay = 24 * 60;
    static int minuteOfDay(const QTime& time) { return time.hour() * 60 + time.minute(); }
    static bool isInDay(int minute) { return minute >= 0 && minute < MinutesPerDay; }

    // "启动": a fresh run, which has sounded nothing yet. A rehearsal before the clock is set back must not
    // silence the real run. timenow1 is kept, so a Start within the minute of the last pass still waits for
    // the next minute.
    void beginRun();

    // One tick of the one-second timer at local time `now`: a pass when a new minute of day began, else
    // nothing.
    std::optional<MinutePass> tick(
        const QDateTime& now, const TimetableTexts& timetable, BroadcastFields& fields);

    // The minute pass for minute of day T, writing the scheduler's outputs into the fields.
    static MinutePass runPass(int minute, const TimetableTexts& timetable, BroadcastFields& fields);

    // The rules of one slot that are on, in the order a pass tests them.
    static QList<ScheduledAnnouncement> slotRules(const SlotTimes& times, const BroadcastFields& fields);

    // Cue then speech or file, as the Announcement is sounded with the fields as they are now.
    static QList<SoundStep> soundingSteps(const BroadcastFields& fields, int announcement);

private:
    bool markPassed(const QDate& date, int minute);

    QDate m_day;
    QBitArray
        m_passed; // minutes of m_day this run passed, so a clock set back during a run sounds nothing twice
};
