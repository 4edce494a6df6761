#include "e2e/ProgramRun.h"
#include "support/AudioServer.h"

#include <QTest>

// The real program started twice by one user, each time in a folder of its own: two running copies would
// sound every Announcement twice. The starts share a runtime folder of the test's own (XDG_RUNTIME_DIR), as
// the starts of one user share theirs; nothing here needs sound, so no audio server runs in it. The wall
// clock reads 08:10 in an exam from 08:00 to 10:00: a run in which nothing is due.
class TestSecondCopy : public QObject
{
    Q_OBJECT
private slots:
    void secondStartEndsAndRaisesTheFirst();
    void crashedCopyDoesNotBlockTheNextStart();
};

namespace {

const QString ChineseExam = QStringLiteral("语文,08,00,120");
const QTime Quiet(8, 10);

} // namespace

void TestSecondCopy::secondStartEndsAndRaisesTheFirst()
{
    PrivateAudioServer session; // not started: only its runtime folder is used
    ProgramRun first;
    first.addSlot(ChineseExam);
    first.setSeconds(15);
    first.setMinimised();
    QVERIFY(first.start(Quiet));
    QVERIFY2(!first.waitForLine(QStringLiteral("state")).isEmpty(), qPrintable(first.transcript()));

    ProgramRun second;
    second.addSlot(ChineseExam);
    QVERIFY(second.start(Quiet));
    QVERIFY2(second.waitForExit(30000), qPrintable(second.transcript()));
    QVERIFY2(second.endedCleanly(), qPrintable(second.transcript()));
    QCOMPARE(second.informs(), QStringList { QStringLiteral("岚钟考试自动广播系统已经在运行。") });
    // It ended before building a window: no control reported, nothing started.
    QVERIFY2(!second.transcript().contains(QLatin1String("state\t")) && second.steps().isEmpty(),
        qPrintable(second.transcript()));

    QVERIFY2(!first.waitForLine(QStringLiteral("front")).isEmpty(), qPrintable(first.transcript()));
    QVERIFY(first.isRunning());
    QVERIFY2(first.waitForExit(), qPrintable(first.transcript()));
    QVERIFY2(first.exitedNormally(), qPrintable(first.transcript()));
    // Out of the taskbar and active.
    QCOMPARE(first.frontRequests(), QList<QStringList> { (QStringList { "0", "1" }) });
    QCOMPARE(first.informs() + first.errors(), QStringList());
}

void TestSecondCopy::crashedCopyDoesNotBlockTheNextStart()
{
    PrivateAudioServer session;
    ProgramRun crashed;
    crashed.addSlot(ChineseExam);
    crashed.setSeconds(60);
    QVERIFY(crashed.start(Quiet));
    QVERIFY2(!crashed.waitForLine(QStringLiteral("state")).isEmpty(), qPrintable(crashed.transcript()));
    crashed.crash();

    ProgramRun next;
    next.addSlot(ChineseExam);
    next.setSeconds(3);
    QVERIFY(next.start(Quiet));
    QVERIFY2(next.waitForExit(), qPrintable(next.transcript()));
    QVERIFY2(next.exitedNormally(), qPrintable(next.transcript()));
    QCOMPARE(next.informs() + next.errors(), QStringList());
}

QTEST_GUILESS_MAIN(TestSecondCopy)
#include "tst_secondcopy.moc"
