#pragma once

#include "engine/AnnouncementQueue.h"
#include "engine/AnnouncementRecord.h"
#include "engine/DayPlan.h"
#include "engine/Fields.h"
#include "engine/MinuteScheduler.h"
#include "engine/SoundLibrary.h"
#include "platform/ProgramFolders.h"

#include <QHash>
#include <QObject>
#include <functional>

class AlignedTicker;
class Clock;
class SoundOutput;
class SpeechEngine;

// The exam run, apart from any window: the one-second ticker (Timer1) and the minute scheduler, the one queue
// everything is sounded through with its sound library, the fields every window shares, and whether a run is
// on. Windows call it and show what it signals; the week simulation and the latency benchmark drive it alike.
//
// It keeps account of every Announcement that falls due and of every replay: when one has ended,
// announcementEnded() says how it went, and one that was not heard to its end stays among misses() until it
// is acknowledged or replayed.
class ExamRun : public QObject
{
    Q_OBJECT
public:
    ExamRun(ProgramFolders folders, const Clock& clock, SoundOutput* output, SpeechEngine* speech,
        QObject* parent = nullptr);
    ~ExamRun() override;

    BroadcastFields& fields() { return m_fields; }
    const BroadcastFields& fields() const { return m_fields; }
    AnnouncementQueue& queue() { return m_queue; }
    // Where files are written and sounds found.
    const ProgramFolders& folders() const { return m_folders; }
    const Clock& clock() const { return m_clock; }
    // nullptr when there is no speech engine that can speak.
    SpeechEngine* speech() const;

    // Where the minute passes read the six exam slots: the main window's timetable.
    void setTimetable(std::function<TimetableTexts()> timetable) { m_timetable = std::move(timetable); }

    // What the timetable and the settings will sound today, as of the clock's time.
    DayPlan plan();

    // As a click on the voice bar's button of this code: nsound, s1..s8 and ftts; voiceSelected() follows.
    // A code that names no voice set changes nothing.
    void selectVoice(int code);

    // The title every screen shows, from a school name: "<school>考试自动广播系统".
    void retitle(const QString& schoolName);
    const QString& title() const { return m_title; }

    // "启动": a run begins, unless one is on (then nothing changes); started() says it began.
    void start();
    void stop();
    bool isRunning() const;
    // One tick of the one-second timer at the clock's time: a minute pass when a new minute began.
    void Timer1Timer();

    // Announcements not heard to their end, newest first.
    const QList<AnnouncementRecord>& misses() const { return m_misses; }
    void acknowledge(int index);
    // "试音": the bell now, through the queue as an Announcement's cue goes. The queue's itemFinished() with
    // the returned id says how it went.
    int soundTest();

    // Queues the missed Announcement now, with the cue and voice configured now; it is journaled as a replay.
    void replay(int index);

signals:
    void started();
    void ticked(const QDateTime& now);
    // After the pass's Announcements were queued.
    void minutePassed(const MinutePass& pass);
    // A pass stopped by a time text that is not a number, or speech that failed.
    void failed(const QString& message);
    void voiceSelected(int code);
    void titleChanged(const QString& title);
    void announcementEnded(const AnnouncementRecord& record);
    void missesChanged();

private:
    TimetableTexts timetable() const;
    void prefetchSounds();
    void sound(const MinutePass& pass, const QDateTime& now, const TimetableTexts& timetable);
    void enqueue(AnnouncementRecord record, int batch);
    void onItemFinished(int id, const ItemReport& report);

    ProgramFolders m_folders;
    const Clock& m_clock;
    SpeechEngine* m_speech;
    BroadcastFields m_fields;
    SoundLibrary m_library;
    AnnouncementQueue m_queue;
    MinuteScheduler m_scheduler;
    AlignedTicker* Timer1;
    std::function<TimetableTexts()> m_timetable;
    QString m_title;
    QHash<int, AnnouncementRecord> m_queued; // Announcements queued and not yet ended, by item id
    QList<AnnouncementRecord> m_misses;
};
