// One running copy per user: a later start is refused and brings the running copy forward, a crashed copy's
// lock does not count, simultaneous starts leave exactly one, and the socket hears nothing but its one
// request.

#include "platform/SingleInstance.h"
#include "support/ProcessEnd.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A start of the program in a process of its own (tests/platform/instance_holder.cpp).
class Start
{
public:
    // The helper's path comes from the LZ_INSTANCE_HOLDER macro, and the lock folder is its only
    // argument, so each helper competes for the same lock and socket as the test's own
    // SingleInstance objects.
    explicit Start(const QString& folder) { m_process.start(QStringLiteral(LZ_INSTANCE_HOLDER), { folder }); }
    // Killing and reaping here means that no helper outlives its test and holds the lock into the
    // next one.
    ~Start()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    // The next line it printed; empty when none came within the time.
    QByteArray nextLine(int ms = 20000)
    {
        // The loop waits until a whole line is buffered, and stops early when the deadline passes
        // or the helper has ended with nothing more to read.
        QDeadlineTimer deadline(ms);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            // qMax keeps the wait at 1 ms or more, since waitForReadyRead(-1) would wait without
            // end.
            if (!m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
                && m_process.state() == QProcess::NotRunning)
                break;
        }
        // trimmed() drops the newline, so callers compare against bare words such as "owner".
        return m_process.readLine().trimmed();
    }

    // True only when waitForEnd sees the helper end within ms and it exited normally with code 0;
    // a killed or failing helper gives false.
    bool endedCleanly(int ms = 20000)
    {
        return waitForEnd(m_process, ms) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

    // On Unix kill() sends SIGKILL, so the helper gets no chance to remove its lock file or
    // socket, which is the leftover state crashedCopyIsReplaced needs.
    void crash()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// The socket sits inside the lock folder, which lets tests connect to it directly and bypass
// SingleInstance's client side.
QString socketIn(const QTemporaryDir& dir)
{
    return dir.filePath(QStringLiteral("lanzhong.socket"));
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void laterStartIsRefusedAndRaisesTheRunningOne();
    void onlyTheFixedRequestIsHeard_data();
    void onlyTheFixedRequestIsHeard();
    void socketIsTheUsersAlone();
    void crashedCopyIsReplaced();
    void simultaneousStartsLeaveOne();
    void folderThatCannotHoldTheLockStillRuns();
};

void TestSingleInstance::laterStartIsRefusedAndRaisesTheRunningOne()
{
    QTemporaryDir dir;
    auto running = std::make_unique<SingleInstance>(dir.path());
    QVERIFY(running->claim());
    QSignalSpy front(running.get(), &SingleInstance::frontRequested);

    SingleInstance later(dir.path());
    // The folder is the same as the running copy's, so the claim must fail while that copy lives.
    QVERIFY(!later.claim());
    QVERIFY(later.askRunningCopyToFront());
    // frontRequested arrives through the event loop, not from inside askRunningCopyToFront(),
    // hence the wait.
    QVERIFY(front.wait(5000));

    // Once the running copy has ended, the next start runs.
    running.reset();
    SingleInstance next(dir.path());
    QVERIFY(next.claim());
}

void TestSingleInstance::onlyTheFixedRequestIsHeard_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("heard");
    QTest::newRow("the request") << QByteArray("front\n") << true;
    QTest::newRow("cut short") << QByteArray("front") << false;
    QTest::newRow("other case") << QByteArray("FRONT\n") << false;
    // Only the exact bytes "front\n" count; a valid request followed by anything more is rejected
    // whole.
    QTest::newRow("with more after it") << QByteArray("front\nrm -rf ~\n") << false;
    QTest::newRow("a command") << QByteArray("quit\n") << false;
    // One mebibyte with no newline at all.
    QTest::newRow("a flood") << QByteArray(1 << 20, 'x') << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestSingleInstance::onlyTheFixedRequestIsHeard()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, heard);

    QTemporaryDir dir;
    SingleInstance running(dir.path());
    QVERIFY(running.claim());
    QSignalSpy front(&running, &SingleInstance::frontRequested);

    QLocalSocket socket;
    socket.connectToServer(socketIn(dir));
    QVERIFY(socket.waitForConnected(5000));
    socket.write(sent);
    socket.flush();
    // The server may drop a sender it rejects, so a closed connection also ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(
        socket.bytesToWrite() == 0 || socket.state() != QLocalSocket::ConnectedState, 5000);
    socket.disconnectFromServer();

    // A proper request afterwards is still heard: the server neither died nor stopped listening.
    QVERIFY(SingleInstance(dir.path()).askRunningCopyToFront());
    // The proper request always adds one signal; the test's own bytes add a second only when heard
    // is true.
    QTRY_COMPARE_WITH_TIMEOUT(front.count(), heard ? 2 : 1, 5000);
    QTest::qWait(200); // a late signal for the first request would show here
    QCOMPARE(front.count(), heard ? 2 : 1);
}

void TestSingleInstance::socketIsTheUsersAlone()
{
    QTemporaryDir dir;
    SingleInstance running(dir.path());
    QVERIFY(running.claim());
    const QFileInfo socket(socketIn(dir));
    QVERIFY(socket.exists());
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Only the owner's bits may be set; any group or other bit fails the comparison.
    QCOMPARE(socket.permissions() & others, QFile::Permissions());
}

void TestSingleInstance::crashedCopyIsReplaced()
{
    QTemporaryDir dir;
    {
        Start crashed(dir.path());
        // The helper prints "owner" once its claim has succeeded.
        QCOMPARE(crashed.nextLine(), QByteArray("owner"));
        crashed.crash();
    }
    // What it left behind: its lock file and its socket.
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("lanzhong.lock"))));
    QVERIFY(QFile::exists(socketIn(dir)));

    SingleInstance next(dir.path());
    QVERIFY(next.claim());
    QSignalSpy front(&next, &SingleInstance::frontRequested);
    Start later(dir.path());
    // A helper that loses the claim prints "refused" and asks the owner to come forward before
    // exiting.
    QCOMPARE(later.nextLine(), QByteArray("refused"));
    QVERIFY(front.wait(5000));
    QVERIFY(later.endedCleanly());
}

void TestSingleInstance::simultaneousStartsLeaveOne()
{
    QTemporaryDir dir;
    constexpr int starts = 8;
    // All eight helpers start before any is read, so their claims race.
    std::vector<std::unique_ptr<Start>> all;
    for (int i = 0; i < starts; ++i)
        all.push_back(std::make_unique<Start>(dir.path()));

    Start* owner = nullptr;
    int refused = 0;
    for (auto& start : all) {
        const QByteArray line = start->nextLine();
        if (line == "owner") {
            QVERIFY2(!owner, "two starts own the lock");
            owner = start.get();
        } else {
            QCOMPARE(line, QByteArray("refused"));
            ++refused;
        }
    }
    QVERIFY(owner);
    QCOMPARE(refused, starts - 1);
    // Every refused start reached the owner.
    for (int i = 0; i < refused; ++i)
        QCOMPARE(owner->nextLine(), QByteArray("front"));
    for (auto& start : all) {
        if (start.get() != owner)
            QVERIFY(start->endedCleanly());
    }
}

void TestSingleInstance::folderThatCannotHoldTheLockStillRuns()
{
    QTemporaryDir dir;
    // Neither folder level exists, yet claim() still succeeds.
    const QString missing = dir.filePath(QStringLiteral("gone/deeper"));
    SingleInstance instance(missing);
    QVERIFY(instance.claim());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
