#pragma once

#include "app/TForm1.h"
#include "engine/AnnouncementQueue.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"
#include "timetable/TimetablePanel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

// An exam week on the main window: its real minute scheduler and announcement queue, a fake clock moved tick
// by tick, and fake audio in which every sound lasts `soundSeconds` of the simulated clock, so long sounds
// back up across minute boundaries as they would in a real run.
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
    std::unique_ptr<TForm1> form;
    // Every step the queue started, with the simulated day it started on.
    QList<QPair<QDate, SoundStep>> sounded;

    // Opens the main window in an empty program folder, enters the exams, switches Announcement 7 on and
    // starts.
    void start()
    {
        output.holdSounds = true;
        form = std::make_unique<TForm1>(AppServices { ProgramFolders::portable(dir.path()), &clock, &messages, &output, &speech });
        QObject::connect(&form->queue(), &AnnouncementQueue::stepStarted, [this](const SoundStep& step) {
            sounded.append({ clock.now().date(), step });
        });
        const TimetablePanel* p = form->Panel1;
        QComboBox* const boxes[][4] = {
            { p->ComboBox10, p->ComboBox11, p->ComboBox12, p->ComboBox13 },
            { p->ComboBox20, p->ComboBox21, p->ComboBox22, p->ComboBox23 },
            { p->ComboBox30, p->ComboBox31, p->ComboBox32, p->ComboBox33 },
            { p->ComboBox40, p->ComboBox41, p->ComboBox42, p->ComboBox43 },
        };
        for (int k = 0; k < 4; ++k) {
            boxes[k][0]->setEditText(QString::fromUtf8(Exams[k].subject));
            boxes[k][1]->setEditText(QLatin1String(Exams[k].hour));
            boxes[k][2]->setEditText(QLatin1String(Exams[k].minute));
            boxes[k][3]->setEditText(QLatin1String(Exams[k].duration));
        }
        form->fields().f4 = true;
        form->Button1->click();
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
            form->Timer1Timer();
            if (output.played.size() != playsSeen) {
                playsSeen = output.played.size();
                soundStarted = clock.now();
            }
            QCoreApplication::processEvents();
        }
    }
};
