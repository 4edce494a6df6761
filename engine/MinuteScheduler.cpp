/*
 * Decides which Announcements fall due in each minute of day and what the countdown screen shows.
 * runPass walks the six slots in order, gets their start, end and duration from SlotRules, writes
 * the nearest start and end and the subject list into the fields, and collects due rules through
 * slotRules. tick limits passes to one per minute change, and a per-day bitmap keeps a clock set
 * back from sounding a minute twice. soundingSteps turns an Announcement into a cue step and a
 * speech or file step.
 */
#include "engine/MinuteScheduler.h"

#include "engine/Catalogue.h"
#include "platform/ProgramError.h"

namespace {

void appendDue(int slot, int T, const SlotTimes& times, const BroadcastFields& f, QList<DueAnnouncement>& due)
{
    // For example, a start at minute 10 with n1 = 30 gives minute -20, which no T in 0..1439 can
    // match.
    for (const ScheduledAnnouncement& rule : MinuteScheduler::slotRules(times, f)) {
        // A rule whose minute falls outside the day never holds.
        if (rule.minute == T && MinuteScheduler::isInDay(rule.minute))
            due.append({ slot, rule.announcement });
    }
}

} // namespace

QList<ScheduledAnnouncement> MinuteScheduler::slotRules(const SlotTimes& times, const BroadcastFields& f)
{
    const int S = times.start;
    const int E = times.end;
    // The table's order is the order of due items within a slot: 1, 2, 3, 7, 4, 5, 6, 8.
    // Announcements 4 and 6 are always on.
    const struct
    {
        int announcement;
        bool on;
        int minute;
    } rules[] = {
        { 1, f.f1, S - f.n1 },
        { 2, f.f2, S - f.n2 },
        { 3, f.f3, S - f.n3 },
        { 7, f.f4, S + f.n4 },
        { 4, true, S },
        { 5, f.f5, E - f.n5 },
        { 6, true, E },
        { 8, f.f8, S - f.n8 },
    };
    QList<ScheduledAnnouncement> on;
    for (const auto& rule : rules) {
        if (rule.on)
            on.append({ rule.announcement, rule.minute });
    }
    return on;
}

void MinuteScheduler::beginRun()
{
    m_day = QDate();
    m_passed.clear();
}

std::optional<MinutePass> MinuteScheduler::tick(
    const QDateTime& now, const TimetableTexts& timetable, BroadcastFields& fields)
{
    const int T = minuteOfDay(now.time());
    // timenow1 is written only when the minute changes, so a clock moved to another minute still
    // runs a pass, and markPassed decides whether it sounds.
    if (T == fields.timenow1)
        return std::nullopt;
    fields.timenow1 = T;
    const bool firstTime = markPassed(now.date(), T);
    MinutePass pass = runPass(T, timetable, fields);
    // A repeated pass still updates the fields for the countdown, but nothing sounds.
    if (!firstTime) {
        pass.due.clear();
        pass.repeated = true;
    }
    return pass;
}

bool MinuteScheduler::markPassed(const QDate& date, int minute)
{
    // beginRun() leaves m_day invalid, so a run's first tick always starts a fresh, all-clear
    // bitmap.
    if (date != m_day) {
        m_day = date;
        m_passed = QBitArray(MinutesPerDay);
    }
    if (m_passed.testBit(minute))
        return false;
    m_passed.setBit(minute);
    return true;
}

MinutePass MinuteScheduler::runPass(int T, const TimetableTexts& timetable, BroadcastFields& fields)
{
    MinutePass pass;
    pass.minute = T;
    fields.subject = QStringLiteral("  今日考试科目 \r");
    // None (10000) is larger than any minute difference, so the first future start or end always
    // replaces it.
    fields.begintime = fields.endtime = fields.dbegintime = fields.dendtime = BroadcastFields::None;

    for (int k = 0; k < SlotCount; ++k) {
        const SlotTexts& slot = timetable[k];
        if (!SlotRules::inUse(slot))
            continue;
        SlotTimes times;
        try {
            times = SlotRules::times(slot);
        } catch (const ProgramError& e) {
            // The pass ends here: later slots are not read, and the fields keep what earlier slots
            // wrote.
            pass.error = e.message();
            return pass;
        }
        const int S = times.start;
        const int E = times.end;
        const int D = times.duration;
        // totaltime changes only while T lies strictly between start and end; otherwise it keeps
        // its last value.
        if (S < T && T < E)
            fields.totaltime = D;
        fields.subject += QLatin1Char('\r') + slot.subject + QLatin1Char(' ') + slot.hour + QLatin1Char(':')
            + slot.minute + QStringLiteral("  (") + slot.duration + QStringLiteral("分钟)   ");
        // For example, at T 480 with starts 540 and 600, dbegintime becomes 60 and begintime 540;
        // the strict < keeps the earlier slot on ties.
        if (0 < S - T && S - T < fields.dbegintime) {
            fields.dbegintime = S - T;
            fields.begintime = S;
        }
        if (0 < E - T && E - T < fields.dendtime) {
            fields.dendtime = E - T;
            fields.endtime = E;
        }
        // With E 660 and D 120, T 600 gives 60 minutes left, while T 540 gives 120, which is not
        // below D.
        if (0 < E - T && E - T < D) {
            pass.label26 = fields.sabc + QString::number(E - T) + QStringLiteral("分钟");
            pass.inProgress = true;
        }
        appendDue(k + 1, T, times, fields, pass.due);
    }
    return pass;
}

QList<SoundStep> MinuteScheduler::soundingSteps(const BroadcastFields& fields, int announcement)
{
    QList<SoundStep> steps;
    // The cue comes first, and only when fringing is on; the voice is then either the spoken text
    // or the file.
    if (fields.fringing)
        steps.append(SoundStep::file(Catalogue::cueFile(fields, announcement)));
    if (fields.ftts)
        steps.append(SoundStep::speech(fields.text(announcement)));
    else
        steps.append(SoundStep::file(fields.file(announcement)));
    return steps;
}
