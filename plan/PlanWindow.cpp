/*
 * Builds the plan window around a PlanModel shown in Table1, a PreflightRun whose results fill
 * Table2, and buttons to print, export, check and test the chime. The plan is refreshed on each
 * tick of a running ExamRun, by a one-second timer when no run is on, and on every show. Saving
 * refreshes first. The sound test keeps the queue id it was given and reacts only to that item
 * finishing. Label2 shows whichever of the check, the test or a save happened last.
 */
#include "plan/PlanWindow.h"

#include "engine/ExamRun.h"
#include "plan/PlanDocument.h"
#include "platform/Clock.h"
#include "platform/MessageService.h"
#include "platform/ProgramError.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Any level other than Pass or Warning reads as failure, because Failure breaks out to the final
// return.
QString levelText(CheckResult::Level level)
{
    switch (level) {
    case CheckResult::Level::Pass:
        return QStringLiteral("通过");
    case CheckResult::Level::Warning:
        return QStringLiteral("注意");
    case CheckResult::Level::Failure:
        break;
    }
    return QStringLiteral("失败");
}

// Follows the same fall-through as levelText: green, orange, and red for everything else.
QColor levelColour(CheckResult::Level level)
{
    switch (level) {
    case CheckResult::Level::Pass:
        return QColor(0x00, 0x80, 0x00);
    case CheckResult::Level::Warning:
        return QColor(0xC0, 0x60, 0x00);
    case CheckResult::Level::Failure:
        break;
    }
    return Qt::red;
}

} // namespace

PlanWindow::PlanWindow(ExamRun& run, MessageService& messages, QStringList folders, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_run(run)
    , m_messages(messages)
    , m_check(run, std::move(folders))
{
    setObjectName(QStringLiteral("PlanWindow"));
    setWindowTitle(QStringLiteral("今日播放计划"));
    resize(1100, 640);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Table1 = new QTableView(this);
    Table1->setObjectName(QStringLiteral("Table1"));
    Table1->setAccessibleName(QStringLiteral("今日播放计划"));
    Table1->setModel(&m_model);
    Table1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table1->setWordWrap(false);
    Table1->verticalHeader()->hide();
    Table1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    Table1->horizontalHeader()->setStretchLastSection(true);
    Table1->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The instruction text can be long, so this column keeps a 260-pixel width the user can
    // resize, instead of growing to fit its contents.
    Table1->horizontalHeader()->setSectionResizeMode(PlanDocument::Text, QHeaderView::Interactive);
    Table1->horizontalHeader()->resizeSection(PlanDocument::Text, 260);

    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    Button1 = button("Button1", QStringLiteral("打印"));
    Button2 = button("Button2", QStringLiteral("导出"));
    Button3 = button("Button3", QStringLiteral("开考前检查"));
    Button4 = button("Button4", QStringLiteral("试音"));
    Button4->setToolTip(QStringLiteral("现在播放一次铃声，请各考场确认是否听到"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);

    Table2 = new QTableWidget(0, 3, this);
    Table2->setObjectName(QStringLiteral("Table2"));
    Table2->setAccessibleName(QStringLiteral("开考前检查结果"));
    Table2->setHorizontalHeaderLabels(
        { QStringLiteral("检查"), QStringLiteral("结果"), QStringLiteral("说明") });
    Table2->verticalHeader()->hide();
    // Same row height as Table1; showChecks relies on it when it sizes this table.
    Table2->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    Table2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table2->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table2->horizontalHeader()->setStretchLastSection(true);
    // Stays hidden until a check has results.
    Table2->hide();

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : { Button1, Button2, Button3, Button4 })
        buttons->addWidget(b);
    buttons->addWidget(Label2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Table1, 1);
    layout->addLayout(buttons);
    layout->addWidget(Table2);

    connect(Button1, &QPushButton::clicked, this, [this] {
        save(QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf)"),
            [this](const QString& path) { PlanDocument::writePdf(path, m_run.title(), m_model.plan()); });
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        save(QStringLiteral("csv"), QStringLiteral("CSV 文件 (*.csv)"),
            [this](const QString& path) { PlanDocument::writeCsv(path, m_model.plan()); });
    });
    // The button stays disabled until showChecks enables it again, so only one check starts from
    // here at a time.
    connect(Button3, &QPushButton::clicked, this, [this] {
        Label2->setText(QStringLiteral("正在检查…"));
        Button3->setEnabled(false);
        m_check.start();
    });
    connect(&m_check, &PreflightRun::finished, this, &PlanWindow::showChecks);
    connect(Button4, &QPushButton::clicked, this, &PlanWindow::soundTest);
    // Every finished queue item arrives here. Only the one matching m_soundTest is reported, and
    // resetting to -1 keeps later items from being taken for it.
    connect(&m_run.queue(), &AnnouncementQueue::itemFinished, this, [this](int id, const ItemReport& report) {
        if (id != m_soundTest)
            return;
        m_soundTest = -1;
        Label2->setText(report.outcome == PlayOutcome::Heard
                ? QStringLiteral("铃声已播放：请确认各考场都听到了。")
                : QStringLiteral("铃声未能播出：") + report.reason);
    });

    // While a run is on, the plan (a few milliseconds of work) follows each tick once the tick's minute pass
    // has queued its sounds, so it never holds one up; otherwise a timer of its own keeps it current.
    connect(
        &m_run, &ExamRun::ticked, this,
        [this] {
            if (isVisible())
                refresh();
        },
        Qt::QueuedConnection);
    // Fires every second for as long as the window exists, but refreshes only when the window is
    // visible and no run is on, which is when ticked does not arrive.
    m_idleRefresh = new QTimer(this);
    m_idleRefresh->setInterval(1000);
    connect(m_idleRefresh, &QTimer::timeout, this, [this] {
        if (isVisible() && !m_run.isRunning())
            refresh();
    });
    m_idleRefresh->start();
}

void PlanWindow::showEvent(QShowEvent* event)
{
    // Refreshed before the base handler, so the window never appears with a plan up to a second
    // old.
    refresh();
    QWidget::showEvent(event);
}

void PlanWindow::refresh()
{
    m_model.setPlan(m_run.plan());
    const DayPlan& plan = m_model.plan();
    QString text = m_run.title() + QStringLiteral("  今日播放计划  ") + plan.date.toString(u"yyyy-MM-dd");
    // A plan error takes precedence over the empty-plan hint; either one goes on a second line
    // under the title.
    if (!plan.error.isEmpty())
        text += QStringLiteral("\n时间设置有误，此后的科目不会播放：") + plan.error;
    else if (plan.items.isEmpty())
        text += QStringLiteral("\n今天没有要播放的广播：请先填写考试科目、开考时间和考试时长。");
    Label1->setText(text);
}

void PlanWindow::showChecks(const QList<CheckResult>& results)
{
    Button3->setEnabled(true);
    Table2->setRowCount(int(results.size()));
    for (int i = 0; i < results.size(); ++i) {
        const CheckResult& result = results.at(i);
        auto* level = new QTableWidgetItem(levelText(result.level));
        level->setForeground(levelColour(result.level));
        Table2->setItem(i, 0, new QTableWidgetItem(result.title));
        Table2->setItem(i, 1, level);
        Table2->setItem(i, 2, new QTableWidgetItem(result.message));
    }
    // All the results at once, without a scroll bar.
    Table2->setFixedHeight(Table2->horizontalHeader()->sizeHint().height()
        + Table2->verticalHeader()->defaultSectionSize() * Table2->rowCount() + 2 * Table2->frameWidth());
    Table2->show();
    // The summary is empty only when every result passed, so a single warning already counts as
    // something to handle.
    const QString summary = preflightSummary(results);
    Label2->setText(summary.isEmpty() ? QStringLiteral("检查完毕：全部通过。")
                                      : QStringLiteral("检查完毕：有需要处理的项目。"));
}

void PlanWindow::soundTest()
{
    // The id returned here is what the itemFinished handler waits for.
    m_soundTest = m_run.soundTest();
    Label2->setText(QStringLiteral("正在播放铃声…"));
}

void PlanWindow::save(
    const QString& suffix, const QString& filter, const std::function<void(const QString&)>& write)
{
    // Recomputed first, so the file matches the plan at the moment of saving rather than at the
    // last refresh.
    refresh();
    const QString proposed = QDir(m_run.folders().writeDir())
                                 .filePath(QStringLiteral("今日播放计划-")
                                     + m_model.plan().date.toString(u"yyyy-MM-dd") + u'.' + suffix);
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存今日播放计划"), proposed,
        filter, nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means the dialog was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    try {
        write(path);
        Label2->setText(QStringLiteral("已保存：") + QDir::toNativeSeparators(path));
    } catch (const ProgramError& e) {
        // Only ProgramError is caught and shown through the message service. Label2 then keeps its
        // earlier text.
        m_messages.error(e.message());
    }
}
