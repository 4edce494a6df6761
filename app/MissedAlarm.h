#pragma once

#include <QFrame>

class ExamRun;

// The main window's alarm: a red line for every Announcement of the run that was not heard to its end, newest
// first, each with "重播" (queue it again now) and "知道了" (acknowledge it). Shown over the top of the
// window while there is one, until each is replayed or acknowledged.
class MissedAlarm : public QFrame
{
    Q_OBJECT
public:
    explicit MissedAlarm(ExamRun& run, QWidget* parent = nullptr);

    // Lines beyond these are counted, not listed.
    static constexpr int MaxRows = 5;

private:
    void rebuild();

    ExamRun& m_run;
};
