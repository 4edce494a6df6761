#pragma once

#include "plan/Preflight.h"

#include <QFutureWatcher>
#include <QObject>

class ExamRun;

// The pre-flight check of the run's plan as it stands, on a worker thread: the checks wait on the audio
// server and D-Bus, and the run must not. finished() brings the results back to the thread that started it.
class PreflightRun : public QObject
{
    Q_OBJECT
public:
    // `folders`: those the program writes besides its sounds (the journal's).
    PreflightRun(ExamRun& run, QStringList folders, QObject* parent = nullptr);

    // Checks the plan of this moment; ignored while a check runs.
    void start();
    bool isRunning() const { return m_watcher.isRunning(); }

    // What start() would check.
    PreflightRequest request();

signals:
    void finished(const QList<CheckResult>& results);

private:
    ExamRun& m_run;
    QStringList m_folders;
    QFutureWatcher<QList<CheckResult>> m_watcher;
};
