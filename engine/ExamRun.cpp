/*
 * Runs the exam broadcast apart from any window. It owns the sound library, the single
 * announcement queue, the minute scheduler and the one-second ticker Timer1. Each tick asks the
 * scheduler for a pass and queues that minute's due Announcements as one batch. m_queued keeps
 * each queued record by item id until the queue reports itemFinished. Records not heard go to
 * m_misses, where they wait to be acknowledged or replayed. start() must prefetch and call
 * beginRun() before the ticker runs.
 */
#include "engine/ExamRun.h"

#include "engine/AlignedTicker.h"
#include "engine/Catalogue.h"
#include "platform/Clock.h"
#include "platform/SpeechEngine.h"

// m_library is built from m_folders after the move, and m_queue takes &m_library, so the header's
// member order (m_folders, then m_library, then m_queue) is what makes these initialisers valid.
ExamRun::ExamRun(
    ProgramFolders folders, const Clock& clock, SoundOutput* output, SpeechEngine* speech, QObject* parent)
    : QObject(parent)
    , m_folders(std::move(folders))
    , m_clock(clock)
    , m_speech(speech)
    , m_library(m_folders.soundDirs())
    , m_queue(clock, output, speech, &m_library)
    , Timer1(new AlignedTicker(clock, this))
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &AlignedTicker::timeout, this, &ExamRun::Timer1Timer);
    connect(&m_queue, &AnnouncementQueue::failed, this, &ExamRun::failed);
    connect(&m_queue, &AnnouncementQueue::itemFinished, this, &ExamRun::onItemFinished);

    m_fields.sabc = QStringLiteral("本堂考试结束倒计时:");
    m_fields.timenow1 = 0;
    m_fields.totaltime = 1000;
    // Speech availability is sampled here once; speech() checks it again on each call.
    m_fields.fttsright = this->speech() != nullptr;
    m_fields.s0 = QStringLiteral("ringing.wav");
    m_fields.s00 = QStringLiteral("whistling.wav");
    // Announcements 1..7 start with family 'a' names, "a01.wav" through "a07.wav".
    for (int n = 1; n <= 7; ++n)
        m_fields.file(n) = Catalogue::fileName(QLatin1Char('a'), n);
}

ExamRun::~ExamRun() = default;

SpeechEngine* ExamRun::speech() const
{
    // An engine that exists but cannot speak counts as none.
    return m_speech && m_speech->isAvailable() ? m_speech : nullptr;
}

DayPlan ExamRun::plan()
{
    return DayPlan::make(timetable(), m_fields, m_clock.now(), m_library, speech() != nullptr);
}

TimetableTexts ExamRun::timetable() const
{
    // With no provider set, the passes see an empty timetable.
    return m_timetable ? m_timetable() : TimetableTexts {};
}

void ExamRun::selectVoice(int code)
{
    // The check comes first so voiceSelected() is never emitted for an unknown code.
    if (Catalogue::positionOfCode(code) < 0)
        return;
    Catalogue::selectVoiceSet(m_fields, code);
    // Start prefetches on its own, so this is needed only while a run is on.
    if (isRunning())
        prefetchSounds();
    emit voiceSelected(code);
}

void ExamRun::retitle(const QString& schoolName)
{
    m_title = schoolName + QStringLiteral("考试自动广播系统");
    emit titleChanged(m_title);
}

void ExamRun::start()
{
    // Returning early keeps beginRun() from clearing the minutes this run already passed.
    if (isRunning())
        return;
    // Files are prefetched and the scheduler reset before the first tick can queue anything.
    prefetchSounds();
    m_scheduler.beginRun();
    Timer1->start();
    emit started();
}

void ExamRun::stop()
{
    // Stopping leaves the queue and the scheduler's passed minutes alone; the next start() resets
    // the latter.
    Timer1->stop();
}

bool ExamRun::isRunning() const
{
    return Timer1->isActive();
}

void ExamRun::prefetchSounds()
{
    // The bell, the whistle and all eight voice files are listed even while speech is on.
    QStringList names { m_fields.s0, m_fields.s00 };
    for (int n = 1; n <= 8; ++n)
        names << m_fields.file(n);
    m_library.prefetch(names);
}

void ExamRun::Timer1Timer()
{
    const QDateTime now = m_clock.now();
    emit ticked(now);
    const TimetableTexts exams = timetable();
    // tick() writes timenow1 and the countdown outputs into m_fields even when nothing is due.
    const std::optional<MinutePass> pass = m_scheduler.tick(now, exams, m_fields);
    if (!pass)
        return;
    // Queuing comes before minutePassed() so listeners see the items already queued. A repeated
    // pass has no due items, so sound() returns at once.
    sound(*pass, now, exams);
    emit minutePassed(*pass);
    // The next minute meets the same text again.
    if (pass->error)
        emit failed(*pass->error);
}

void ExamRun::sound(const MinutePass& pass, const QDateTime& now, const TimetableTexts& timetable)
{
    if (pass.due.isEmpty())
        return;
    // All items of one minute share one batch.
    const int batch = m_queue.newBatch();
    for (const DueAnnouncement& due : pass.due) {
        AnnouncementRecord record;
        record.date = now.date();
        record.dueMinute = pass.minute;
        record.slot = due.slot;
        record.subject = timetable.at(due.slot - 1).subject;
        record.announcement = due.announcement;
        enqueue(record, batch);
    }
}

// Queues an Announcement as the fields configure it now, and notes what it will sound.
void ExamRun::enqueue(AnnouncementRecord record, int batch)
{
    // Cue, voice and steps come from the fields as they are at queuing time, not as they were when
    // the item fell due.
    record.describe(m_fields);
    const int id = m_queue.enqueue(MinuteScheduler::soundingSteps(m_fields, record.announcement), batch,
        AnnouncementQueue::Priority::Announcement);
    m_queued.insert(id, record);
}

void ExamRun::onItemFinished(int id, const ItemReport& report)
{
    auto queued = m_queued.find(id);
    if (queued == m_queued.end())
        return; // a reading or a speech test
    // The record is copied before erase, which invalidates the iterator.
    AnnouncementRecord record = *queued;
    m_queued.erase(queued);
    record.outcome = report.outcome;
    record.reason = report.reason;
    record.started = report.started;
    record.ended = report.ended;
    emit announcementEnded(record);
    if (!record.heard()) {
        // Prepending keeps misses newest first.
        m_misses.prepend(record);
        emit missesChanged();
    }
}

int ExamRun::soundTest()
{
    // Normal priority: an Announcement falling due cuts it.
    return m_queue.enqueue({ SoundStep::file(m_fields.s0) });
}

void ExamRun::acknowledge(int index)
{
    if (index < 0 || index >= m_misses.size())
        return;
    m_misses.removeAt(index);
    emit missesChanged();
}

void ExamRun::replay(int index)
{
    if (index < 0 || index >= m_misses.size())
        return;
    AnnouncementRecord record = m_misses.takeAt(index);
    emit missesChanged();
    record.replay = true;
    // The outcome and times are reset so the replay is judged on its own playing, and it gets a
    // batch of its own.
    record.outcome = PlayOutcome::NotHeard;
    record.reason.clear();
    record.started = {};
    record.ended = {};
    enqueue(record, m_queue.newBatch());
}
