#include "countdown/CountdownRefresh.h"
#include "e2e/EndToEnd.h"
#include "e2e/ProgramRun.h"
#include "support/AudioServer.h"
#include "support/HeadlessBrowser.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTest>

#include <csignal>

// A room's browser (Debian's headless Chromium, its own clock an hour off) showing the real program's room
// screen, the program's clock moved by libfaketime through the day's modes; then the program frozen, killed
// and started again under the open page.
class TestRoomScreens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pageFollowsTheAnnouncer();
    void pageReconnectsAfterFreezeAndRestart();

private:
    // A program folder whose auto.ini has the room screens on at a free port.
    quint16 enableRoomScreens(ProgramRun& run);
    bool openPage(HeadlessBrowser& browser, quint16 port);
    void checkSecondTurns(HeadlessBrowser& browser, ProgramRun& run, qint64 moved, qint64 target);

    std::unique_ptr<PrivateAudioServer> m_server;
};

namespace {

// What the page shows, read from its DOM.
struct PageView
{
    QString caption;
    QString digits;
    QString seconds;
    QString percent; // empty when hidden
    bool disconnected = false;

    // The remaining seconds its digits say: "MM:SS" or "HH:MM:SS".
    qint64 remaining() const
    {
        qint64 total = 0;
        for (const QString& part : (digits + seconds).split(u':'))
            total = total * 60 + part.toLongLong();
        return total;
    }
};

const QString ReadView = QStringLiteral(
    "({caption: document.getElementById('caption').textContent,"
    " digits: document.getElementById('digits').textContent,"
    " seconds: document.getElementById('seconds').textContent,"
    " percent: document.getElementById('percent').hidden ? '' : document.getElementById('percent').textContent,"
    " disconnected: !document.getElementById('status').hidden})");

PageView readView(HeadlessBrowser& browser)
{
    const QVariantMap view = browser.evaluate(ReadView).toMap();
    return { view.value(QStringLiteral("caption")).toString(), view.value(QStringLiteral("digits")).toString(),
        view.value(QStringLiteral("seconds")).toString(), view.value(QStringLiteral("percent")).toString(),
        view.value(QStringLiteral("disconnected")).toBool() };
}

} // namespace

void TestRoomScreens::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty(),
        "chromium is missing (scripts/install-deps installs it)");
    LZ_E2E_START(m_server);
}

quint16 TestRoomScreens::enableRoomScreens(ProgramRun& run)
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any);
    const quint16 port = probe.serverPort();
    probe.close();
    QFile ini(run.path(QStringLiteral("auto.ini")));
    ini.open(QIODevice::Append);
    ini.write("[roomscreen]\r\nenabled=1\r\nport=" + QByteArray::number(port) + "\r\n");
    return port;
}

bool TestRoomScreens::openPage(HeadlessBrowser& browser, quint16 port)
{
    // The room computer's clock an hour behind the announcer's.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), ProgramRun::fakeTimeLibrary());
    environment.insert(QStringLiteral("FAKETIME"), QStringLiteral("-1h"));
    browser.setEnvironment(environment);
    return browser.start(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)));
}

// 语文 08:00 for 120 minutes. At each time of the program's day, the page shows what the countdown screen
// shows for the second it counts from the program's clock: caption, digits, seconds, percentage; and that
// second is the program's.
void TestRoomScreens::pageFollowsTheAnnouncer()
{
    ProgramRun run;
    run.addSlot(QStringLiteral("语文,08,00,120"));
    run.takeCommands();
    run.setTimeout(240);
    const quint16 port = enableRoomScreens(run);
    QVERIFY(run.start(QTime(7, 40), true));
    auto quit = qScopeGuard([&] {
        run.stopAndQuit();
        run.waitForExit(20000);
    });
    QVERIFY(!run.waitForLine(QStringLiteral("beat"), 30000).isEmpty());

    HeadlessBrowser browser;
    QVERIFY2(openPage(browser, port), qPrintable(browser.error()));
    QVERIFY2(browser.waitFor(QStringLiteral("document.body.dataset.ready === '1'"), 20000),
        qPrintable(browser.error()));
    const QVariant browserClock = browser.evaluate(QStringLiteral("Date.now()"));
    QVERIFY(qAbs(browserClock.toLongLong() + 3600 * 1000 - QDateTime::currentMSecsSinceEpoch()) < 60 * 1000);

    const struct
    {
        QTime time; // the program's clock moved to this
        QString caption;
        BroadcastFields fields; // those of the countdown screen then
    } moments[] = {
        { QTime(7, 40), CountdownRefresh::captionNextExam(), [] {
             BroadcastFields f;
             f.dbegintime = 0, f.dendtime = 1, f.begintime = 480;
             return f;
         }() },
        { QTime(7, 55), CountdownRefresh::captionExamSoon(), [] {
             BroadcastFields f;
             f.dbegintime = 0, f.dendtime = 1, f.begintime = 480;
             return f;
         }() },
        { QTime(8, 30), CountdownRefresh::captionExamEnds(), [] {
             BroadcastFields f;
             f.dbegintime = 1, f.dendtime = 0, f.endtime = 600, f.totaltime = 120;
             return f;
         }() },
        { QTime(9, 59, 40), CountdownRefresh::captionExamEnds(), [] {
             BroadcastFields f;
             f.dbegintime = 1, f.dendtime = 0, f.endtime = 600, f.totaltime = 120;
             return f;
         }() },
        { QTime(10, 30), CountdownRefresh::captionDayOver(), [] {
             BroadcastFields f;
             f.dbegintime = BroadcastFields::None, f.dendtime = BroadcastFields::None;
             return f;
         }() },
    };
    qint64 moved = 0; // the program's clock moved by this since start
    for (const auto& moment : moments) {
        moved += run.programTime(QDateTime::currentDateTime()).addSecs(moved).time().secsTo(moment.time);
        run.moveClock(moved);
        const QString captionShown = QStringLiteral("document.getElementById('caption').textContent === '%1'")
                                         .arg(moment.caption);
        QVERIFY2(browser.waitFor(captionShown, 15000), qPrintable(moment.time.toString() + browser.error()));
        QTest::qWait(1500); // the new time, if it came a moment after the new state

        if (CountdownRefresh::mode(moment.fields) != CountdownMode::DayOver)
            checkSecondTurns(browser, run, moved, CountdownRefresh::targetSecond(moment.fields));
        CountdownRefresh refresh;
        for (int sample = 0; sample < 4; ++sample) {
            const PageView page = readView(browser);
            const QTime programNow = run.programTime(QDateTime::currentDateTime()).addSecs(moved).time();
            QVERIFY(!page.disconnected);
            if (CountdownRefresh::mode(moment.fields) == CountdownMode::DayOver) {
                QCOMPARE(page.caption, moment.caption);
                QCOMPARE(page.digits, QString());
                QCOMPARE(page.percent, QString());
                break;
            }
            // The screen's view of the second the page counts from.
            const qint64 target = CountdownRefresh::targetSecond(moment.fields);
            const int shownSecond = int(target - page.remaining());
            const CountdownView view = refresh.refresh(moment.fields, shownSecond);
            QCOMPARE(page.caption, view.caption);
            QCOMPARE(page.digits, view.digits);
            QCOMPARE(page.seconds, view.seconds);
            QCOMPARE(page.percent, view.percentVisible ? view.percent : QString());
            // That second is the announcer's, not the room's an hour off: within the second read around it.
            const int programSecond = programNow.msecsSinceStartOfDay() / 1000;
            QVERIFY2(qAbs(programSecond - shownSecond) <= 1,
                qPrintable(QStringLiteral("page %1, program %2").arg(shownSecond).arg(programSecond)));
            QTest::qWait(700);
        }
    }
}

// The page's second turns within half a second of the program's: each change of its seconds, seen between two
// readings, must fall between them within 500 ms of the program's whole second it shows.
void TestRoomScreens::checkSecondTurns(HeadlessBrowser& browser, ProgramRun& run, qint64 moved, qint64 target)
{
    const auto programMs = [&] {
        return run.programTime(QDateTime::currentDateTime()).addSecs(moved).time().msecsSinceStartOfDay();
    };
    qint64 before = programMs();
    QString shown = readView(browser).seconds;
    int turns = 0;
    QElapsedTimer waited;
    waited.start();
    while (turns < 3 && waited.elapsed() < 10000) {
        const qint64 start = programMs();
        const PageView page = readView(browser);
        const qint64 end = programMs();
        if (page.seconds != shown) {
            const qint64 turn = (target - page.remaining()) * 1000;
            QVERIFY2(before <= turn + 500 && end >= turn - 500,
                qPrintable(QStringLiteral("turned to %1 between %2 and %3 ms of day").arg(turn).arg(before).arg(end)));
            ++turns;
            shown = page.seconds;
        }
        before = start;
        QTest::qWait(20);
    }
    QVERIFY2(turns == 3, qPrintable(browser.error()));
}

// The program frozen, then killed, under the open page: each time the page says so, and once the program runs
// again it shows the state again by itself.
void TestRoomScreens::pageReconnectsAfterFreezeAndRestart()
{
    QTemporaryDir folder;
    ProgramRun first(folder.path());
    first.addSlot(QStringLiteral("语文,08,00,120"));
    first.takeCommands();
    first.setTimeout(120);
    const quint16 port = enableRoomScreens(first);
    QVERIFY(first.start(QTime(8, 30)));
    QVERIFY(!first.waitForLine(QStringLiteral("beat"), 30000).isEmpty());

    HeadlessBrowser browser;
    QVERIFY2(openPage(browser, port), qPrintable(browser.error()));
    QVERIFY2(browser.waitFor(QStringLiteral("document.body.dataset.ready === '1'"), 20000),
        qPrintable(browser.error()));

    const QString disconnected = QStringLiteral(
        "!document.getElementById('status').hidden && document.getElementById('status').textContent === "
        "'与广播主机的连接已断开，正在重新连接…'");

    // Frozen, its connections open but silent: the page notices, counts on meanwhile, and is back by itself
    // once the program runs again, on the program's second.
    const pid_t pid = pid_t(first.processId());
    ::kill(pid, SIGSTOP);
    auto thaw = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    QVERIFY2(browser.waitFor(disconnected, 20000), qPrintable(browser.error()));
    const QString countsOn = QStringLiteral("document.getElementById('seconds').textContent !== '%1'")
                                 .arg(readView(browser).seconds);
    QVERIFY2(browser.waitFor(countsOn, 3000), "the page stopped counting with the announcer frozen");
    ::kill(pid, SIGCONT);
    QElapsedTimer thawing;
    thawing.start();
    QVERIFY2(browser.waitFor(QStringLiteral("document.getElementById('status').hidden"), 15000),
        qPrintable(browser.error()));
    qInfo("state back %lld ms after the frozen program went on", thawing.elapsed());
    const qint64 shownSecond = 10 * 3600 - readView(browser).remaining();
    const int programSecond
        = first.programTime(QDateTime::currentDateTime()).time().msecsSinceStartOfDay() / 1000;
    QVERIFY2(qAbs(shownSecond - programSecond) <= 1,
        qPrintable(QStringLiteral("page %1, program %2").arg(shownSecond).arg(programSecond)));

    first.crash();
    QVERIFY2(browser.waitFor(disconnected, 15000), qPrintable(browser.error()));
    // Cleared, so that only a new state can show them again.
    QVERIFY(browser.evaluate(QStringLiteral("document.getElementById('digits').textContent = ''; true")).toBool());

    ProgramRun second(folder.path());
    second.addSlot(QStringLiteral("语文,08,00,120"));
    second.takeCommands();
    second.setTimeout(120);
    QElapsedTimer back;
    back.start();
    QVERIFY(second.start(QTime(8, 31)));
    auto quit = qScopeGuard([&] {
        second.stopAndQuit();
        second.waitForExit(20000);
    });
    QVERIFY2(browser.waitFor(QStringLiteral("document.getElementById('status').hidden && "
                                            "document.getElementById('digits').textContent === '01:28'"),
                 20000),
        qPrintable(browser.error()));
    qInfo("state back %lld ms after the program was started again", back.elapsed());
}

QTEST_MAIN(TestRoomScreens)
#include "tst_roomscreens.moc"
