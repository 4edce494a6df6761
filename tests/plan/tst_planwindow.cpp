#include "engine/ExamRun.h"
#include "plan/PlanDocument.h"
#include "plan/PlanWindow.h"
#include "platform/IniFile.h"
#include "platform/ProgramError.h"
#include "settings/SettingsFile.h"
#include "support/FakeAudio.h"
#include "support/FakeServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A program folder with the supplied sounds, the run on fakes as the program starts up, and a morning's
// timetable.
struct PlanRun
{
    QTemporaryDir dir;
    FakeClock clock { QDateTime(QDate(2026, 6, 8), QTime(7, 45)) };
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    ExamRun run { ProgramFolders::portable(dir.path()), clock, &output, &speech };
    TimetableTexts timetable;
    FakeMessages messages;

    PlanRun()
    {
        const QDir supplied(QStringLiteral(LZ_BIN_DIR));
        for (const QString& name : supplied.entryList({ QStringLiteral("*.wav") }))
            QFile::copy(supplied.filePath(name), dir.filePath(name));
        SettingsFile::startUp(IniFile(SettingsFile::path(dir.path())), run);
        run.retitle(QStringLiteral("雁汀县第二中学"));
        timetable[0]
            = { QStringLiteral("语文"), QStringLiteral("08"), QStringLiteral("00"), QStringLiteral("150") };
        timetable[1] = { QStringLiteral("物理,化学"), QStringLiteral("10"), QStringLiteral("30"),
            QStringLiteral("90") };
        run.setTimetable([this] { return timetable; });
    }
};

QStringList column(const QAbstractItemModel* model, int column)
{
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

} // namespace

class TestPlanWindow : public QObject
{
    Q_OBJECT
private slots:
    void documents();
    void documentsThatCannotBeWritten_data();
    void documentsThatCannotBeWritten();
    void windowFollowsTheTimetableFilesAndClock();
    void soundTestPlaysTheBell();
};

// The CSV opens in a spreadsheet with its Chinese and its commas; the PDF is a real PDF whose text holds the
// title, the subjects and the times.
void TestPlanWindow::documents()
{
    PlanRun r;
    const DayPlan plan = r.run.plan();
    const QString csv = r.dir.filePath(QStringLiteral("plan.csv"));
    const QString pdf = r.dir.filePath(QStringLiteral("plan.pdf"));
    PlanDocument::writeCsv(csv, plan);
    PlanDocument::writePdf(pdf, r.run.title(), plan);

    QFile csvFile(csv);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csvFile.readAll().split('\n');
    QCOMPARE(
        lines.at(0), QByteArray("\xEF\xBB\xBF计划时间,预计开始,场次,科目,指令,指令内容,提示音,播放,提示\r"));
    QCOMPARE(lines.at(1),
        QByteArray("07:52,07:52:00,1,语文,1 领取试卷,请监考老师到考务办公室领取试卷,ringing.wav,c01.wav,\r"));
    // Slot 2 starts as slot 1 ends: its Announcement waits for slot 1's bell and voice.
    QVERIFY(lines.contains(QByteArray(
        "10:30,10:30:04,2,\"物理,化学\",4 考试开始,考试开始，考生开始答题,ringing.wav,c04.wav,\r")));

    QFile pdfFile(pdf);
    QVERIFY(pdfFile.open(QIODevice::ReadOnly));
    QVERIFY(pdfFile.read(5) == "%PDF-");
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    QVERIFY2(pdftotext.waitForFinished(30000) && pdftotext.exitCode() == 0, pdftotext.readAllStandardError());
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const QString& expected : { QStringLiteral("雁汀县第二中学考试自动广播系统"),
             QStringLiteral("2026-06-08"), QStringLiteral("语文"), QStringLiteral("物理,化学"),
             QStringLiteral("07:52:00"), QStringLiteral("10:30:00"), QStringLiteral("考生停止答题") })
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));
}

// A file that cannot be written says so, and an older file of that name stays as it was.
void TestPlanWindow::documentsThatCannotBeWritten_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("csv") << false;
    QTest::newRow("pdf") << true;
}

void TestPlanWindow::documentsThatCannotBeWritten()
{
    QFETCH(bool, pdf);
    PlanRun r;
    const DayPlan plan = r.run.plan();
    // A folder where the file should be: it cannot be replaced.
    const QString blocked = r.dir.filePath(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    const QString path = r.dir.filePath(QStringLiteral("no-such-folder/plan"));
    for (const QString& target : { blocked, path }) {
        try {
            if (pdf)
                PlanDocument::writePdf(target, r.run.title(), plan);
            else
                PlanDocument::writeCsv(target, plan);
            QFAIL("written");
        } catch (const ProgramError& e) {
            QCOMPARE(e.message(), QStringLiteral("Unable to write to ") + target);
        }
    }
    QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
    QVERIFY(!QFileInfo::exists(path));
}

// The window lists the day in order; it follows a timetable edit, a file that went missing and the clock
// without being asked, and keeps the user's selection when nothing changed.
void TestPlanWindow::windowFollowsTheTimetableFilesAndClock()
{
    PlanRun r;
    PlanWindow window(r.run, r.messages, { r.dir.filePath(QStringLiteral("播放记录")) });
    window.show();
    const QAbstractItemModel* model = window.Table1->model();
    QCOMPARE(column(model, PlanDocument::Due).mid(0, 6),
        (QStringList { "07:52", "07:54", "07:56", "07:57", "08:00", "10:15" }));
    QCOMPARE(model->rowCount(), 14);
    QVERIFY(window.Label1->text().contains(QStringLiteral("2026-06-08")));

    window.Table1->selectRow(4);
    r.timetable[2]
        = { QStringLiteral("英语"), QStringLiteral("14"), QStringLiteral("30"), QStringLiteral("120") };
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 21, 5000);
    window.Table1->selectRow(4);
    QVERIFY(QFile::remove(r.dir.filePath(QStringLiteral("c04.wav"))));
    QTRY_COMPARE_WITH_TIMEOUT(model->index(4, PlanDocument::Note).data().toString(),
        QStringLiteral("找不到 c04.wav，将播放默认提示音"), 5000);
    QCOMPARE(model->index(4, PlanDocument::Due).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    r.clock.set(QTime(7, 55, 10));
    QTRY_COMPARE_WITH_TIMEOUT(model->index(1, PlanDocument::Note).data().toString(),
        QStringLiteral("时间已过，今天不再播放"), 5000);
    QCOMPARE(model->index(1, PlanDocument::Due).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QCOMPARE(model->index(1, PlanDocument::Start).data().toString(), QString());
    QCOMPARE(model->index(2, PlanDocument::Start).data().toString(), QStringLiteral("07:56:00"));
    // Unchanged plans leave the table as it is.
    window.Table1->selectRow(3);
    QTest::qWait(1500);
    QCOMPARE(window.Table1->selectionModel()->selectedRows().value(0).row(), 3);
}

// "试音" plays the bell through the run's queue and says how it went.
void TestPlanWindow::soundTestPlaysTheBell()
{
    PlanRun r;
    PlanWindow window(r.run, r.messages, {});
    window.show();
    window.Button4->click();
    QTRY_COMPARE(window.Label2->text(), QStringLiteral("铃声已播放：请确认各考场都听到了。"));
    QCOMPARE(r.output.played.size(), 1);
    QCOMPARE(r.output.played.first().samples,
        WavFile::readPcm(r.dir.filePath(QStringLiteral("ringing.wav")))->samples);

    r.output.outcomes = { { PlayOutcome::NotHeard, QStringLiteral("无法连接音频服务") } };
    window.Button4->click();
    QTRY_COMPARE(window.Label2->text(), QStringLiteral("铃声未能播出：无法连接音频服务"));
}

QTEST_MAIN(TestPlanWindow)
#include "tst_planwindow.moc"
