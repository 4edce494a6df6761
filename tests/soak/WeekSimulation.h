#pragma once

#include "engine/ExamRun.h"
#include "platform/IniFile.h"
#include "settings/SettingsFile.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

// An exam week on the exam run, without windows: its real minute scheduler and announcement queue, a fake
// clock moved tick by tick, and fake audio in which every sound lasts `soundSeconds` of the simulated clock,
// so long sounds back up across minute boundaries as they would in a real run.
struct WeekSimulation
{
    // The same four exams every day; slot 2 starts in the minute slot 1 ends.
    struct Exam
    {
        const char* subject;
        const char* hour;
        const char* minute;
        const char* duration;
    };
    static constexpr Exam Exams[] = {
        { "语文", "08", "00", "150" },
        { "数学", "10", "30", "120" },
        { "英语", "14", "00", "120" },
        { "物理", "16", "30", "90" },
    };

    QTemporaryDir dir;
    FakeClock clock { QDateTime(QDate(2026, 6, 8), QTime(0, 0, 30)) };
    FakeMessages messages;
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    std::unique_ptr<ExamRun> examRun;
    // Every step the queue started, with the simulated day it started on.
    QList<QPair<QDate, SoundStep>> sounded;
    // Every Announcement that ended, as the journal keeps it.
    QList<AnnouncementRecord> records;

    // Starts a run in an empty program folder on the exams, with Announcement 7 switched on.
    void start()
    {
        output.holdSounds = true;
        examRun = std::make_unique<ExamRun>(ProgramFolders::portable(dir.path()), clock, &output, &speech);
        SettingsFile::startUp(IniFile(SettingsFile::path(dir.path())), *examRun);
        QObject::connect(&examRun->queue(), &AnnouncementQueue::stepStarted, [this](const SoundStep& step) {
            sounded.append({ clock.now().date(), step });
        });
        QObject::connect(examRun.get(), &ExamRun::announcementEnded,
            [this](const AnnouncementRecord& record) { records << record; });
        QObject::connect(
            examRun.get(), &ExamRun::failed, [this](const QString& message) { messages.error(message); });
        TimetableTexts timetable;
        for (int k = 0; k < 4; ++k)
            timetable[k] = { QString::fromUtf8(Exams[k].subject), QLatin1String(Exams[k].hour),
                QLatin1String(Exams[k].minute), QLatin1String(Exams[k].duration) };
        examRun->setTimetable([timetable] { return timetable; });
        examRun->fields().f4 = true;
        examRun->start();
    }

    // Runs the scheduler's tick every tickSeconds of simulated time for the given number of days.
    void run(int days, int tickSeconds, int soundSeconds)
    {
        const QDateTime end = clock.now().addDays(days);
        qsizetype playsSeen = 0;
        QDateTime soundStarted;
        while (clock.now() < end) {
            clock.advance(tickSeconds * 1000);
            if (output.isPlaying() && soundStarted.secsTo(clock.now()) >= soundSeconds)
                output.finish(); // the queue starts its next sound at once
            examRun->Timer1Timer();
            if (output.played.size() != playsSeen) {
                playsSeen = output.played.size();
                soundStarted = clock.now();
            }
            QCoreApplication::processEvents();
        }
    }
};
