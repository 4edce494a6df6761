#include "e2e/AccessibilityBus.h"
#include "e2e/EndToEnd.h"
#include "e2e/ProgramRun.h"
#include "support/AudioServer.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

// The day's plan of the real program, as the exam office uses it before the first exam: opened from the main
// window and read through the accessibility bus, printed to PDF through the window's own file dialog; and the
// check each "启动" makes, against an audio server that is not there.
class TestPlanDay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void planReadAndPrinted();
    void startCheckNamesAMissingServer();

private:
    std::unique_ptr<PrivateAudioServer> m_server;
    AccessibilityBus m_bus;
};

void TestPlanDay::initTestCase()
{
    LZ_E2E_START(m_server);
    m_bus.start();
}

// 语文 08:00 for 120 minutes and 数学 10:30 for 90, at 07:40: every sounding of the day in order, each
// expected on its minute; the printed plan holds them too.
void TestPlanDay::planReadAndPrinted()
{
    ProgramRun run;
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.addSlot(QStringLiteral("数学,10,30,90"));
    run.takeCommands();
    run.setTimeout(180);
    if (!AccessibilityBus::makeAccessible(run))
        QSKIP("no X display or session bus for the accessibility bus");
    QVERIFY(run.start(QTime(7, 40)));
    auto quit = qScopeGuard([&] {
        run.stopAndQuit();
        run.waitForExit(20000);
    });
    QVERIFY(!run.waitForLine(QStringLiteral("beat"), 30000).isEmpty());

    const QString script = QStringLiteral(LZ_ATSPI_PLAN_SCRIPT);
    QStringList rows;
    for (const QString& line : AccessibilityBus::script(script, run, QStringLiteral("rows"))) {
        const QStringList cells = line.split(u'\t');
        if (cells.value(0) == QLatin1String("row"))
            rows << cells.mid(1, 5).join(u' ');
        else
            qWarning().noquote() << line;
    }
    QCOMPARE(rows,
        (QStringList { "07:52 07:52:00 1 语文 1 领取试卷", "07:54 07:54:00 1 语文 2 进入考场",
            "07:56 07:56:00 1 语文 8 当众拆封", "07:57 07:57:00 1 语文 3 分发试卷",
            "08:00 08:00:00 1 语文 4 考试开始", "09:45 09:45:00 1 语文 5 最后十五分钟",
            "10:00 10:00:00 1 语文 6 停止答题", "10:22 10:22:00 2 数学 1 领取试卷",
            "10:24 10:24:00 2 数学 2 进入考场", "10:26 10:26:00 2 数学 8 当众拆封",
            "10:27 10:27:00 2 数学 3 分发试卷", "10:30 10:30:00 2 数学 4 考试开始",
            "11:45 11:45:00 2 数学 5 最后十五分钟", "12:00 12:00:00 2 数学 6 停止答题" }));

    QCOMPARE(
        AccessibilityBus::script(script, run, QStringLiteral("print")).value(0), QStringLiteral("saved"));
    const QDate today = run.programTime(QDateTime::currentDateTime()).date();
    const QString pdf
        = run.path(QStringLiteral("今日播放计划-%1.pdf").arg(today.toString(QStringLiteral("yyyy-MM-dd"))));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pdf).size() > 0, 10000);
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), pdf, QStringLiteral("-") });
    QVERIFY(pdftotext.waitForFinished(30000) && pdftotext.exitCode() == 0);
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const QString& expected :
        { QStringLiteral("今日播放计划"), QStringLiteral("语文"), QStringLiteral("数学"),
            QStringLiteral("07:52:00"), QStringLiteral("10:30:00"), QStringLiteral("12:00:00") })
        QVERIFY2(text.contains(expected), qPrintable(expected + u'\n' + text));

    quit.dismiss();
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(20000), qPrintable(run.transcript()));
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.informs() + run.errors(), QStringList());
}

// The audio server is gone when "启动" is pressed: one message says so, and the run is on all the same.
void TestPlanDay::startCheckNamesAMissingServer()
{
    m_server->kill();
    auto restart = qScopeGuard([this] { QVERIFY(m_server->start()); });
    ProgramRun run;
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.takeCommands();
    QVERIFY(run.start(QTime(7, 40)));
    QVERIFY2(!run.waitForLine(QStringLiteral("message"), 30000).isEmpty(), qPrintable(run.transcript()));
    run.stopAndQuit();
    QVERIFY2(run.waitForExit(20000), qPrintable(run.transcript()));
    QVERIFY2(run.exitedNormally(), qPrintable(run.transcript()));
    QCOMPARE(run.checkMessages().size(), 1);
    const QString message = run.checkMessages().first();
    QVERIFY2(message.startsWith(QStringLiteral("开考前检查发现以下问题（广播已照常启动）：\n")),
        qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("音频服务：无法连接音频服务")), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestPlanDay)
#include "tst_planday.moc"
