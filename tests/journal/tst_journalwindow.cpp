/*
 * Checks the journal window against a real Journal in a temporary folder, with a fake clock
 * setting what "today" is. Lines appended after the window is built must show up live, but only
 * when they are dated on the day being shown. Changing the date control reloads the same model for
 * that day. The label under the table stays hidden unless the day's file is missing or partly
 * unreadable. showToday brings the view back to the clock's date.
 */
#include "Records.h"
#include "journal/JournalWindow.h"
#include "support/FakeServices.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TestJournalWindow : public QObject
{
    Q_OBJECT
private slots:
    void showsTodayLiveAndOtherDays();
};

// Today's lines in order with the misses in red, new lines added at the bottom as they are appended; another
// day from the date control; a day without a file and one whose file is damaged say so.
void TestJournalWindow::showsTodayLiveAndOtherDays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Journal journal(dir.filePath(QStringLiteral("播放记录")));
    const QDate today(2026, 6, 8);
    journal.append(journalRecord(480, QStringLiteral("考试开始")));
    journal.append(journalRecord(
        485, QStringLiteral("十分钟"), PlayOutcome::NotHeard, QStringLiteral("音频服务无响应")));
    journal.append(journalRecord(490, QStringLiteral("五分钟"), PlayOutcome::Cut));
    auto yesterday = journalRecord(600, QStringLiteral("昨天的"));
    // journalRecord dates lines on today by default, so this one is moved back a day before it is
    // written.
    yesterday.date = today.addDays(-1);
    journal.append(yesterday);
    {
        // One readable line followed by bytes that are not valid CSV: the window should still list
        // the good line and also warn.
        QFile damaged(journal.filePath(today.addDays(-2)));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(Journal::formatLine(Journal::fields(yesterday)) + "\"\x01\x02 not csv");
    }

    FakeClock clock(QDateTime(today, QTime(9, 0)));
    JournalWindow window(journal, clock);
    // A height of 200 is too short for 33 rows, so the later scroll check has something to scroll.
    window.resize(900, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("播放记录"));
    QCOMPARE(window.day(), today);
    QCOMPARE(window.DateEdit1->date(), today);
    QVERIFY(window.Label1->isHidden());

    QAbstractItemModel* model = window.Table1->model();
    QCOMPARE(model->columnCount(), 11);
    QCOMPARE(model->headerData(Journal::Result, Qt::Horizontal).toString(), QStringLiteral("结果"));
    QCOMPARE(model->rowCount(), 3);
    const QStringList expectedResults
        = { QStringLiteral("已播放"), QStringLiteral("未能播出：音频服务无响应"), QStringLiteral("被打断") };
    const auto colour = [&](int row) { return model->index(row, Journal::Text).data(Qt::ForegroundRole); };
    for (int row = 0; row < 3; ++row)
        QCOMPARE(model->index(row, Journal::Result).data().toString(), expectedResults[row]);
    // A played line keeps the default colour: NotHeard is shown in red and Cut in dark orange.
    QVERIFY(!colour(0).isValid());
    QCOMPARE(colour(1).value<QColor>(), QColor(0xC0, 0x00, 0x00));
    QCOMPARE(colour(2).value<QColor>(), QColor(0xB8, 0x60, 0x00));

    // Enough new lines to scroll; the newest stays in view.
    for (int n = 0; n < 30; ++n)
        journal.append(journalRecord(500 + n, QStringLiteral("第%1条").arg(n)));
    // The same record with a new due minute becomes a second line in yesterday's file.
    yesterday.dueMinute = 700;
    journal.append(yesterday); // another day's line leaves today's table alone
    // The 3 earlier lines plus the 30 new ones; yesterday's append adds none.
    QCOMPARE(model->rowCount(), 33);
    QCOMPARE(model->index(32, Journal::Text).data().toString(), QStringLiteral("第29条"));
    QScrollBar* scroll = window.Table1->verticalScrollBar();
    QVERIFY(scroll->maximum() > 0);
    // Scrolling to the newest row happens through the event loop, so this check waits.
    QTRY_COMPARE(scroll->value(), scroll->maximum());

    window.DateEdit1->setDate(today.addDays(-1));
    QCOMPARE(window.day(), today.addDays(-1));
    QCOMPARE(model->rowCount(), 2);
    // Due minutes count from midnight: 600 shows as 10:00, and 700 is 11×60+40, so 11:40.
    QCOMPARE(model->index(0, Journal::Due).data().toString(), QStringLiteral("10:00"));
    QCOMPARE(model->index(1, Journal::Due).data().toString(), QStringLiteral("11:40"));
    QVERIFY(window.Label1->isHidden());

    window.DateEdit1->setDate(today.addDays(-2));
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(window.Label1->isVisible());
    QVERIFY2(window.Label1->text().contains(QStringLiteral("有无法读取的内容")),
        qPrintable(window.Label1->text()));

    window.DateEdit1->setDate(today.addDays(1));
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(window.Label1->text(), QStringLiteral("这一天没有播放记录。"));

    window.showToday();
    QCOMPARE(window.DateEdit1->date(), today);
    // Going back to today reloads all 33 lines, including the ones appended while the window was
    // open.
    QCOMPARE(model->rowCount(), 33);
    QVERIFY(window.Label1->isHidden());
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
