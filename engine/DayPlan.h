#pragma once

#include "engine/AnnouncementRecord.h"
#include "engine/Fields.h"
#include "timetable/SlotRules.h"

#include <QList>
#include <QStringList>
#include <QTime>

class SoundLibrary;

// One sounding of the day's plan: the Announcement as the run would journal it, when it is expected to start,
// and what stands in the way of its sounding as configured.
struct PlannedSounding
{
    enum class When {
        Sounds,
        Past, // its minute has gone by today: it will not sound
        OutsideDay, // its minute lies before 00:00 or after 23:59: it never sounds
    };

    AnnouncementRecord record; // date, dueMinute (outside 0..1439 for OutsideDay), slot … voice
    When when = When::Sounds;
    QTime expectedStart; // valid when it sounds
    bool estimated = false; // expectedStart rests on an estimated speech length
    QStringList warnings; // one line of Chinese each

    // Due minute as HH:MM, or "前一天 HH:MM" / "次日 HH:MM" outside the day.
    QString dueText() const;
};

// What the timetable and the settings will sound on one day, in the order they will sound. The items come
// from the very minute passes the run makes (MinuteScheduler::runPass over every minute of the day), so the
// plan cannot differ from the run; the rules whose minute lies outside the day are listed after them.
struct DayPlan
{
    QDate date;
    QList<PlannedSounding> items;
    // A time text that is not a number: the passes stop at that slot, as the run's do (slots before it
    // sound).
    QString error;

    // As of `now` (what has gone by today is marked Past). `sounds` gives the files' lengths and tells
    // missing or unreadable ones; `speechAvailable` whether text to speech can speak.
    static DayPlan make(const TimetableTexts& timetable, const BroadcastFields& fields, const QDateTime& now,
        SoundLibrary& sounds, bool speechAvailable);

    // Every file the items that sound will play, each once, in order of first use.
    QStringList files() const;

    // Assumed speaking time per character of text to speech: espeak-ng's Mandarin voice at the rate used
    // speaks about 3.8 characters a second, punctuation included.
    static constexpr int SpeechMsPerCharacter = 265;
};
