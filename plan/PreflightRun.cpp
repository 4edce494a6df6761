/*
 * Starts the preflight checks from the GUI thread. The request is gathered there from ExamRun,
 * runPreflight runs on the QtConcurrent pool, and the watcher's finished signal becomes this
 * object's finished, carrying the results.
 */
#include "plan/PreflightRun.h"

#include "engine/Catalogue.h"
#include "engine/ExamRun.h"
#include "platform/Clock.h"

#include <QtConcurrent>

PreflightRun::PreflightRun(ExamRun& run, QStringList folders, QObject* parent)
    : QObject(parent)
    , m_run(run)
    , m_folders(std::move(folders))
{
    connect(&m_watcher, &QFutureWatcher<QList<CheckResult>>::finished, this,
        [this] { emit finished(m_watcher.result()); });
}

PreflightRequest PreflightRun::request()
{
    const BroadcastFields& fields = m_run.fields();
    const DayPlan plan = m_run.plan();
    PreflightRequest request;
    request.files = plan.files();
    request.soundDirs = m_run.folders().soundDirs();
    // Custom files are named only when the chosen voice belongs to a custom family, and only those
    // of the eight voice files that the plan plays.
    if (!Catalogue::customFamily(fields.nsound).isNull()) {
        for (int n = 1; n <= 8; ++n) {
            if (request.files.contains(fields.file(n)))
                request.customFiles << fields.file(n);
        }
    }
    request.speechChosen = fields.ftts;
    if (fields.ftts)
        request.speech = m_run.speech();
    // The program's write folder comes first, then the folders given at construction.
    request.folders = QStringList { m_run.folders().writeDir() } + m_folders;
    request.now = m_run.clock().now();
    return request;
}

void PreflightRun::start()
{
    if (isRunning())
        return;
    // The request is built here on the calling thread, and QtConcurrent::run keeps its own copy,
    // so the worker checks a snapshot taken at this moment.
    m_watcher.setFuture(QtConcurrent::run(runPreflight, request()));
}
