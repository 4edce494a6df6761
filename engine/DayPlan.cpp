/*
 * Previews the day's soundings by running MinuteScheduler::runPass for every minute 0..1439 on a
 * copy of the fields, the same pass the run makes. For each due item it asks SoundLibrary for the
 * file lengths and records warnings for missing or unreadable files and unavailable speech. It
 * then simulates a queue that plays items back to back to estimate start times. Rules whose minute
 * lies outside the day are appended afterwards, and files() lists the distinct files of the items
 * that sound.
 */
#include "engine/DayPlan.h"

#include "engine/Catalogue.h"
#include "engine/MinuteScheduler.h"
#include "engine/SoundLibrary.h"
#include "platform/ProgramError.h"

#include <algorithm>

namespace {

// How long a file sounds, noting in the item when the default sound stands in for it.
qint64 fileLength(const QString& name, bool customVoice, SoundLibrary& sounds, PlannedSounding& item)
{
    // The length is that of whatever sound the lookup returned, in every state.
    const SoundLibrary::Lookup found = sounds.find(name);
    switch (found.state) {
    case SoundLibrary::State::Found:
        break;
    case SoundLibrary::State::Missing:
        // A custom voice that is missing gets its own message, which says the voice has not been
        // recorded yet rather than that the file cannot be found.
        item.warnings << (customVoice ? QStringLiteral("自定义语音尚未录制（%1），将播放默认提示音").arg(name)
                                      : QStringLiteral("找不到 %1，将播放默认提示音").arg(name));
        break;
    case SoundLibrary::State::Unreadable:
        item.warnings << QStringLiteral("%1 无法读取，将播放默认提示音").arg(name);
        break;
    }
    return found.sound.durationMs();
}

// How long the item sounds: its cue and then its voice. *estimated when speech makes it a guess.
qint64 soundingLength(const BroadcastFields& fields, bool speechAvailable, SoundLibrary& sounds,
    PlannedSounding& item, bool* estimated)
{
    qint64 length = 0;
    // An item whose record has no cue name adds nothing for the cue.
    if (!item.record.cue.isEmpty())
        length += fileLength(item.record.cue, false, sounds, item);
    // Without speech the voice is a file; it counts as custom when nsound is 2, 4 or 7.
    if (!fields.ftts)
        return length
            + fileLength(item.record.voice, !Catalogue::customFamily(fields.nsound).isNull(), sounds, item);
    // Missing speech only adds a warning; the length is still estimated from the text.
    if (!speechAvailable)
        item.warnings << QStringLiteral("文字转语音不可用，此条的语音将无法播出");
    *estimated = true;
    // Only non-space characters count: a text with 12 of them gives 12 × 265 = 3180 ms.
    const auto spoken = std::count_if(
        item.record.text.cbegin(), item.record.text.cend(), [](QChar c) { return !c.isSpace(); });
    return length + spoken * DayPlan::SpeechMsPerCharacter;
}

} // namespace

QString PlannedSounding::dueText() const
{
    const int minute = record.dueMinute;
    // A minute of -30 shows as clockText(1410) after the previous-day prefix, and 1500 shows as
    // clockText(60) after the next-day prefix.
    if (minute < 0)
        return QStringLiteral("前一天 ")
            + AnnouncementRecord::clockText(minute + MinuteScheduler::MinutesPerDay);
    if (minute >= MinuteScheduler::MinutesPerDay)
        return QStringLiteral("次日 ")
            + AnnouncementRecord::clockText(minute % MinuteScheduler::MinutesPerDay);
    return AnnouncementRecord::clockText(minute);
}

DayPlan DayPlan::make(const TimetableTexts& timetable, const BroadcastFields& fields, const QDateTime& now,
    SoundLibrary& sounds, bool speechAvailable)
{
    DayPlan plan;
    plan.date = now.date();
    const int nowMinute = MinuteScheduler::minuteOfDay(now.time());
    const qint64 nowMs = now.time().msecsSinceStartOfDay();
    // The record is described from the real fields, not the scratch copy, so cue and voice match
    // what the run would queue. timetable.at(slot - 1) expects a slot of 1..6.
    const auto item = [&](int slot, int announcement, int minute) {
        PlannedSounding planned;
        planned.record.date = plan.date;
        planned.record.dueMinute = minute;
        planned.record.slot = slot;
        planned.record.subject = timetable.at(slot - 1).subject;
        planned.record.announcement = announcement;
        planned.record.describe(fields);
        return planned;
    };

    // The passes write the scheduler's outputs into the fields: a copy keeps the run's own untouched.
    BroadcastFields scratch = fields;
    constexpr qint64 MinuteMs = 60 * 1000;
    qint64 queueFree = 0; // when what was queued before has played, in ms since the day began
    bool queueEstimated = false; // queueFree rests on a speech length estimate
    for (int T = 0; T < MinuteScheduler::MinutesPerDay; ++T) {
        // Only the first error is kept. After an error, runPass skips the slots from the failing
        // one onward on every minute.
        const MinutePass pass = MinuteScheduler::runPass(T, timetable, scratch);
        if (pass.error && plan.error.isEmpty())
            plan.error = *pass.error;
        for (const DueAnnouncement& due : pass.due) {
            PlannedSounding planned = item(due.slot, due.announcement, T);
            bool speechLength = false;
            // The length feeds the simulated queue below; speechLength says whether it is a guess.
            const qint64 length = soundingLength(fields, speechAvailable, sounds, planned, &speechLength);
            // The run made this minute's pass already, or its minute has gone by.
            if (T < nowMinute || (T == nowMinute && fields.timenow1 == nowMinute)) {
                planned.when = PlannedSounding::When::Past;
                planned.warnings.prepend(QStringLiteral("时间已过，今天不再播放"));
            } else {
                // The pass of the minute under way comes at the next whole second.
                const qint64 passAt = T == nowMinute ? (nowMs / 1000 + 1) * 1000 : T * MinuteMs;
                // If the queue drained before this pass, the item starts at the pass itself, and
                // earlier speech guesses no longer affect it. For example, a 20000 ms item at
                // 08:00 makes a second item of the same minute start at 08:00:20.
                if (queueFree <= passAt) {
                    queueFree = passAt;
                    queueEstimated = false;
                }
                planned.expectedStart = QTime(0, 0).addMSecs(queueFree);
                planned.estimated = queueEstimated;
                queueFree += length;
                // The guess flag carries on for as long as the queue stays busy behind an
                // estimated item.
                queueEstimated = queueEstimated || speechLength;
            }
            plan.items.append(planned);
        }
    }

    // The passes above only yield rules inside the day; this loop lists the others, once per slot.
    for (int k = 0; k < SlotCount; ++k) {
        if (!SlotRules::inUse(timetable[k]))
            continue;
        SlotTimes times;
        try {
            times = SlotRules::times(timetable[k]);
        } catch (const ProgramError&) {
            break; // the passes stop here too
        }
        for (const ScheduledAnnouncement& rule : MinuteScheduler::slotRules(times, fields)) {
            // In-day rules came from the passes already.
            if (MinuteScheduler::isInDay(rule.minute))
                continue;
            PlannedSounding planned = item(k + 1, rule.announcement, rule.minute);
            planned.when = PlannedSounding::When::OutsideDay;
            planned.warnings << QStringLiteral("时间不在当天之内，永远不会播放");
            plan.items.append(planned);
        }
    }
    return plan;
}

QStringList DayPlan::files() const
{
    QStringList names;
    for (const PlannedSounding& item : items) {
        // Past and OutsideDay items play nothing today.
        if (item.when != PlannedSounding::When::Sounds)
            continue;
        for (const QString& name : { item.record.cue, item.record.voice }) {
            // SpeechVoice names speech, not a file. contains() keeps the first use of each name
            // only.
            if (!name.isEmpty() && name != AnnouncementRecord::SpeechVoice && !names.contains(name))
                names << name;
        }
    }
    return names;
}
