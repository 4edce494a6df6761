#include "engine/ExamRun.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "rooms/RoomClient.h"
#include "rooms/RoomService.h"
#include "settings/SettingsFile.h"
#include "support/FakeAudio.h"

#include <QElapsedTimer>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

// The service fed by the exam run, as the program wires it: what the rooms are sent, and when.
class TestRoomService : public QObject
{
    Q_OBJECT
private slots:
    void sendsTheRunAsItChanges();
    void portInUseLeavesTheRunAlone();
};

namespace {

// A clock that runs from a set time at the real rate, and can be set on.
class RunningClock final : public Clock
{
public:
    explicit RunningClock(QDateTime start)
        : m_start(std::move(start))
    {
        m_elapsed.start();
    }
    QDateTime now() const override { return m_start.addMSecs(m_elapsed.elapsed()); }
    void advance(qint64 ms) { m_start = m_start.addMSecs(ms); }

private:
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};

// The exam run on a running clock, 语文 at 08:00 for 120 minutes, with the service listening on a free port.
struct Rooms
{
    QTemporaryDir dir;
    RunningClock clock { QDateTime(QDate(2026, 6, 8), QTime(7, 52, 30)) };
    FakeSoundOutput output;
    FakeSpeechEngine speech;
    ExamRun run { ProgramFolders::portable(dir.path()), clock, &output, &speech };
    RoomService service { run };

    Rooms()
    {
        SettingsFile::startUp(IniFile(SettingsFile::path(dir.path())), run);
        TimetableTexts timetable;
        timetable[0] = { QStringLiteral("语文"), QStringLiteral("08"), QStringLiteral("00"), QStringLiteral("120") };
        run.setTimetable([timetable] { return timetable; });
    }
};

// The newest state event in what a stream received.
QJsonObject lastState(const QByteArray& received)
{
    const qsizetype at = received.lastIndexOf("event: state\ndata: ");
    const qsizetype end = received.indexOf("\n\n", at);
    if (at < 0 || end < 0)
        return {};
    return QJsonDocument::fromJson(received.mid(at + 19, end - at - 19)).object();
}

qint64 msOfDay(const QTime& time)
{
    return time.msecsSinceStartOfDay();
}

} // namespace

void TestRoomService::sendsTheRunAsItChanges()
{
    Rooms rooms;
    QSignalSpy status(&rooms.service, &RoomService::statusChanged);
    rooms.service.apply(true, 0);
    QTRY_COMPARE(rooms.service.status(), RoomService::Status::Listening);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, rooms.service.port());
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /events HTTP/1.1\r\nHost: room\r\n\r\n");
    QByteArray received;
    QVERIFY(RoomClient::waitFor(client, received, "event: state", 1, 5000));
    QTRY_COMPARE(rooms.service.clients(), 1);

    // The run's first pass: the next exam's start, in the fields the countdown screen reads.
    rooms.run.start();
    QVERIFY(RoomClient::waitFor(client, received, "\"mode\":\"next\"", 1, 5000));
    QJsonObject state = lastState(received);
    QCOMPARE(state.value(QStringLiteral("target")).toInteger(), 8 * 3600);
    QVERIFY(state.value(QStringLiteral("summary")).toString().contains(QStringLiteral("语文")));
    QCOMPARE(state.value(QStringLiteral("captions")).toObject().value(QStringLiteral("soon")).toString(),
        QStringLiteral("本堂考试即将开考，倒计时："));
    qint64 now = state.value(QStringLiteral("now")).toInteger();
    QVERIFY2(now >= msOfDay(QTime(7, 52, 30)) && now < msOfDay(QTime(7, 52, 33)), qPrintable(QString::number(now)));

    // The clock set an hour on: the rooms have the new time at once, and the exam under way with the next
    // pass.
    rooms.clock.advance(3600 * 1000);
    QVERIFY(RoomClient::waitFor(client, received, "\"mode\":\"exam\"", 1, 5000));
    state = lastState(received);
    now = state.value(QStringLiteral("now")).toInteger();
    QVERIFY2(now >= msOfDay(QTime(8, 52, 30)) && now < msOfDay(QTime(8, 52, 35)), qPrintable(QString::number(now)));
    QCOMPARE(state.value(QStringLiteral("target")).toInteger(), 10 * 3600);
    QCOMPARE(state.value(QStringLiteral("whole")).toInteger(), 120 * 60);

    rooms.run.retitle(QStringLiteral("雁汀县第三中学"));
    QVERIFY(RoomClient::waitFor(client, received, "雁汀县第三中学", 1, 5000));
    rooms.service.setNotice(QStringLiteral("广播未能播出（共1条）"));
    QVERIFY(RoomClient::waitFor(client, received, "广播未能播出（共1条）", 1, 5000));

    // Nothing changes: the state comes again all the same, with the time, well within 10 s, and not every
    // second.
    QElapsedTimer quiet;
    quiet.start();
    QVERIFY(RoomClient::waitFor(client, received, "event: state", 1, 10000));
    QVERIFY2(quiet.elapsed() > 2000, qPrintable(QString::number(quiet.elapsed())));

    rooms.service.apply(false, 0);
    QCOMPARE(rooms.service.status(), RoomService::Status::Off);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
}

void TestRoomService::portInUseLeavesTheRunAlone()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any));
    Rooms rooms;
    rooms.run.start();
    rooms.service.apply(true, taken.serverPort());
    QTRY_COMPARE(rooms.service.status(), RoomService::Status::Failed);
    QCOMPARE(rooms.service.failure(),
        QStringLiteral("端口 %1 已被其他程序占用，请换一个端口。").arg(taken.serverPort()));

    QSignalSpy passes(&rooms.run, &ExamRun::minutePassed);
    rooms.clock.advance(60 * 1000);
    QTRY_COMPARE(passes.size(), 1);
    QVERIFY(rooms.run.isRunning());

    // Another port, and it serves.
    rooms.service.apply(true, 0);
    QTRY_COMPARE(rooms.service.status(), RoomService::Status::Listening);
    QVERIFY(RoomClient::get(rooms.service.port(), "/").startsWith("HTTP/1.1 200 OK"));
}

QTEST_GUILESS_MAIN(TestRoomService)
#include "tst_roomservice.moc"
