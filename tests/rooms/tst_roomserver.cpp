/*
 * Drives one RoomServer, running on a QThread of its own, through real loopback sockets.
 * initTestCase starts it on a port the system picks, keeps the port and the live stream count that
 * its signals report, and publishes a first state. Every slot after that talks to this same
 * server, so streams left open and the state last published carry over from one slot to the next.
 * The working directory is moved into a bin folder, and an auto.ini holding Secret sits both in it
 * and above it, so an answer that leaked either file would show the marker. cleanupTestCase stops
 * the thread and restores the directory.
 */
#include "rooms/RoomClient.h"
#include "rooms/RoomServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The service as rooms and strangers on the school's network meet it: on a thread of its own as in the
// program, answered through real sockets.
class TestRoomServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs after initTestCase has published its first state and before any stream test.
    void pageFromMemory();
    void badRequests_data();
    void badRequests();
    void streamCarriesTheAnnouncersTime();
    void clientsBeyondTheLimit();
    void stalledClientIsDropped();
    void portInUse();

private:
    // The default msOfDay of 8 * 3600 * 1000 = 28,800,000 ms is 08:00:00.000.
    void publish(const QByteArray& state, qint64 msOfDay = 8 * 3600 * 1000);
    // A relaxed load is enough: the count is written whole from the server thread, and callers
    // poll it with QTRY.
    int streams() const { return m_streams.loadRelaxed(); }

    QTemporaryDir m_files;
    QString m_oldDir;
    QThread m_thread;
    // Owned by m_thread through the deleteLater connection, not by this object; it is deleted on
    // the server thread once that thread finishes.
    RoomServer* m_server = nullptr;
    // Stays 0 until the listening signal arrives, which initTestCase checks before any slot runs.
    quint16 m_port = 0;
    // Atomic because the streamsChanged handler writes it on the server thread while the test
    // thread reads it.
    QAtomicInt m_streams;
};

// Files a path trick would reach from the working directory: their contents must never be sent.
const QByteArray Secret = "secret-of-the-announcer";

void TestRoomServer::initTestCase()
{
    // Called before any socket is opened. clientsBeyondTheLimit later holds 600 client sockets,
    // and because the server runs in this process, its ends of those connections count against the
    // same descriptor limit.
    RoomClient::raiseDescriptorLimit();
    QVERIFY(QDir(m_files.path()).mkpath(QStringLiteral("bin")));
    // The working directory becomes bin, so "/auto.ini" would map onto bin/auto.ini and
    // "/../auto.ini" onto the one above it. The bad-request rows try both.
    for (const QString& name : { QStringLiteral("auto.ini"), QStringLiteral("bin/auto.ini") }) {
        QFile file(QDir(m_files.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[info]\r\nschoolname=" + Secret + "\r\n");
    }
    m_oldDir = QDir::currentPath();
    // Set before the server is created, so any path the server resolved against the working
    // directory would land on these marker files.
    QDir::setCurrent(QDir(m_files.path()).filePath(QStringLiteral("bin")));

    m_server = new RoomServer;
    // Moved before the thread starts and before listen, so the listening socket and the timers
    // made in listen belong to the server thread.
    m_server->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    // A direct connection runs this handler on the server thread. The blocking invoke on the next
    // lines returns only after listen has run, so m_port is already written when it is checked.
    connect(m_server, &RoomServer::listening, this, [this](quint16 port) { m_port = port; }, Qt::DirectConnection);
    // Also a direct connection, so the count is kept current without the test thread's event loop
    // having to deliver queued signals.
    connect(m_server, &RoomServer::streamsChanged, this, [this](int n) { m_streams.storeRelaxed(n); },
        Qt::DirectConnection);
    m_thread.start();
    // Blocks until listen(0) has run on the server thread. Port 0 lets the system choose a free
    // port.
    QMetaObject::invokeMethod(m_server, [this] { m_server->listen(0); }, Qt::BlockingQueuedConnection);
    QVERIFY(m_port != 0);
    // Published now so that every stream opened later gets a state the moment it connects.
    publish(R"({"title":"雁汀县第二中学考试自动广播系统","mode":"exam"})");
}

void TestRoomServer::cleanupTestCase()
{
    // quit ends the server thread's event loop and wait blocks until the thread has finished. The
    // server is gone before the working directory moves back and the temporary folder is removed.
    m_thread.quit();
    m_thread.wait();
    QDir::setCurrent(m_oldDir);
}

void TestRoomServer::publish(const QByteArray& state, qint64 msOfDay)
{
    // The steady time is read here on the test thread, when the time of day applies. The server
    // can then add however long passes before a stream is sent it: a state stamped 08:00:00.123
    // and sent 500 ms later carries at least 08:00:00.623.
    const qint64 steady = RoomServer::steadyNowMs();
    // Captured by value because the call is queued to the server thread and may run after publish
    // has returned. It is not a blocking call, so callers wait on the socket instead.
    QMetaObject::invokeMethod(m_server, [=, this] { m_server->publish(state, msOfDay, steady); });
}

void TestRoomServer::pageFromMemory()
{
    // Each row gives a target, the Content-Type it must be served with and a marker that its body
    // must contain.
    const struct
    {
        QByteArray target;
        QByteArray type;
        QByteArray content;
    } pages[] = {
        { "/", "text/html", "id=\"digits\"" },
        { "/?room=3", "text/html", "id=\"caption\"" },
        { "/room.css", "text/css", "#time" },
        { "/room.js", "text/javascript", "EventSource" },
    };
    for (const auto& page : pages) {
        const QByteArray response = RoomClient::get(m_port, page.target);
        QVERIFY2(response.startsWith("HTTP/1.1 200 OK\r\n"), page.target);
        QVERIFY(response.contains("Content-Type: " + page.type));
        QVERIFY(response.contains("Content-Security-Policy: default-src 'self'"));
        QVERIFY2(response.contains(page.content), page.target);
        // Finds the blank line that ends the headers and steps past its four bytes. With the blank
        // line at 196, the body starts at 200, so a 1000-byte response has an 800-byte body.
        const qsizetype bodyAt = response.indexOf("\r\n\r\n") + 4;
        // The declared length must match the body actually sent, with nothing missing and nothing
        // extra.
        QVERIFY(response.contains("Content-Length: " + QByteArray::number(response.size() - bodyAt) + "\r\n"));
    }
    // Nothing the page needs comes from elsewhere: rooms may have no internet.
    for (const QByteArray target : { "/", "/room.css", "/room.js" })
        QVERIFY2(!RoomClient::get(m_port, target).contains("://"), target);
}

void TestRoomServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");

    QTest::newRow("POST /") << QByteArray("POST / HTTP/1.1\r\nHost: room\r\nContent-Length: 6\r\n\r\nstop=1")
                            << QByteArray("405 Method Not Allowed");
    QTest::newRow("DELETE /events") << QByteArray("DELETE /events HTTP/1.1\r\nHost: room\r\n\r\n")
                                    << QByteArray("405 Method Not Allowed");
    // Tries to reach the auto.ini above the working directory, first with plain dots, then with
    // percent-encoded dots, then with an encoded slash.
    QTest::newRow("/../auto.ini") << QByteArray("GET /../auto.ini HTTP/1.1\r\nHost: room\r\n\r\n")
                                  << QByteArray("404 Not Found");
    QTest::newRow("/%2e%2e/auto.ini") << QByteArray("GET /%2e%2e/auto.ini HTTP/1.1\r\nHost: room\r\n\r\n")
                                      << QByteArray("404 Not Found");
    QTest::newRow("/..%2fauto.ini") << QByteArray("GET /..%2fauto.ini HTTP/1.1\r\nHost: room\r\n\r\n")
                                    << QByteArray("404 Not Found");
    // bin/auto.ini really exists in the working directory, yet the request is still a 404: only
    // the pages checked in pageFromMemory are served.
    QTest::newRow("/auto.ini") << QByteArray("GET /auto.ini HTTP/1.1\r\nHost: room\r\n\r\n")
                               << QByteArray("404 Not Found");
    // A 100 KB target must be refused as too long rather than read to its end.
    QTest::newRow("100 KB URL") << "GET /" + QByteArray(100 * 1024, 'a') + " HTTP/1.1\r\nHost: room\r\n\r\n"
                                << QByteArray("414 URI Too Long");
    // Headers are refused both as one 1 MB header and as 20000 short ones of about a dozen bytes
    // each.
    QTest::newRow("1 MB of headers")
        << "GET / HTTP/1.1\r\nHost: room\r\nX-Pad: " + QByteArray(1024 * 1024, 'b') + "\r\n\r\n"
        << QByteArray("431 Request Header Fields Too Large");
    QByteArray manyHeaders = "GET / HTTP/1.1\r\nHost: room\r\n";
    for (int i = 0; i < 20000; ++i)
        manyHeaders += "X-" + QByteArray::number(i) + ": y\r\n";
    QTest::newRow("20000 headers") << manyHeaders + "\r\n" << QByteArray("431 Request Header Fields Too Large");
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << QByteArray("400 Bad Request");
    // The length is passed explicitly so that the NUL inside the target is kept in the request
    // instead of ending the literal there.
    QTest::newRow("NUL in the target") << QByteArray("GET /\0 HTTP/1.1\r\nHost: room\r\n\r\n", 32)
                                       << QByteArray("400 Bad Request");
}

// Each answered with its error and the connection closed; no file's content in any answer; the page served
// as before after each.
void TestRoomServer::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    // Sends the raw bytes and returns everything read back, so a malformed request reaches the
    // server exactly as written.
    const QByteArray response = RoomClient::exchange(m_port, request);
    // Only the first 80 bytes appear in a failure message, so the 100 KB and 1 MB rows cannot
    // flood the output.
    QVERIFY2(response.startsWith("HTTP/1.1 " + status + "\r\n"), response.left(80).constData());
    QVERIFY(response.contains("Connection: close\r\n"));
    QVERIFY(!response.contains(Secret));
    // A fresh connection after each bad one shows that the server is still answering.
    QVERIFY(RoomClient::get(m_port, "/").startsWith("HTTP/1.1 200 OK"));
}

// A new stream gets the state at once, stamped with the announcer's time of day as of its send, and every
// publication after.
void TestRoomServer::streamCarriesTheAnnouncersTime()
{
    // Stamped 08:00:00.123. The half-second wait that follows makes the stream's send come at
    // least 500 ms after the stamp.
    publish(R"({"mode":"next","target":34200})", 8 * 3600 * 1000 + 123);
    QTest::qWait(500);
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(client.waitForConnected(5000));
    client.write("GET /events HTTP/1.1\r\nHost: room\r\n\r\n");
    QByteArray received;
    // Waits for two blank-line ends: one after the retry line and one after the first state event.
    // The header's "\r\n\r\n" contains no "\n\n", so it is not counted.
    QVERIFY(RoomClient::waitFor(client, received, "\n\n", 2, 5000));
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(received.contains("Content-Type: text/event-stream"));
    QVERIFY(received.contains("\r\n\r\nretry: 1000\n\n"));
    // The now field must come first, followed by the fields exactly as they were published.
    const QRegularExpression event(QStringLiteral("event: state\ndata: \\{\"now\":(\\d+),\"mode\":\"next\",\"target\":34200\\}\n\n"));
    const QRegularExpressionMatch first = event.match(QString::fromUtf8(received));
    QVERIFY2(first.hasMatch(), received.constData());
    // Half a second after the publication: the time moved on with it.
    const qint64 now = first.captured(1).toLongLong();
    // The lower bound is 08:00:00.500, which lies below the earliest possible 08:00:00.623. The
    // upper bound of 08:00:03 leaves room for a slow machine.
    QVERIFY2(now >= 8 * 3600 * 1000 + 500 && now < 8 * 3600 * 1000 + 3000, qPrintable(QString::number(now)));

    // Stamped 23:59:59.900. Only its arrival on the already open stream is checked here.
    publish(R"({"mode":"exam"})", 23 * 3600 * 1000 + 59 * 60 * 1000 + 59 * 1000 + 900);
    QVERIFY(RoomClient::waitFor(client, received, "event: state", 1, 5000));
    QVERIFY(received.contains("\"mode\":\"exam\""));
}

// 600 rooms at once: 500 streams, the others told to come back later; the page is still served to all.
void TestRoomServer::clientsBeyondTheLimit()
{
    // Waits for the stream from the previous slot to be counted as closed, so the counts below
    // start from zero.
    QTRY_COMPARE(streams(), 0);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    // Every connect is started before any of them is waited on, so all 600 are pending at the
    // server at once.
    for (int i = 0; i < 600; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, m_port);
    }
    for (auto& client : clients) {
        QVERIFY(client->waitForConnected(5000));
        client->write("GET /events HTTP/1.1\r\nHost: room\r\n\r\n");
    }
    int accepted = 0;
    int refused = 0;
    QElapsedTimer waited;
    waited.start();
    std::vector<QByteArray> received(clients.size());
    // Each pass recounts from scratch, because the received buffers grow between passes. It gives
    // up after 30 s.
    while (accepted + refused < int(clients.size()) && waited.elapsed() < 30000) {
        accepted = refused = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            // A zero timeout lets the socket take in whatever has arrived, without blocking, so
            // the loop can visit all 600 sockets.
            clients[i]->waitForReadyRead(0);
            received[i] += clients[i]->readAll();
            // A client counts as accepted only once both the 200 status and its first state event
            // have arrived.
            if (received[i].startsWith("HTTP/1.1 200 OK") && received[i].contains("event: state"))
                ++accepted;
            else if (received[i].startsWith("HTTP/1.1 503 Service Unavailable"))
                ++refused;
        }
        QTest::qWait(50);
    }
    QCOMPARE(accepted, RoomServer::MaxStreams);
    QCOMPARE(refused, 600 - accepted);
    // The server's own count, reported through streamsChanged, must also reach MaxStreams and must
    // not count the refused clients.
    QTRY_COMPARE_WITH_TIMEOUT(streams(), RoomServer::MaxStreams, 10000);
    QVERIFY(RoomClient::get(m_port, "/").startsWith("HTTP/1.1 200 OK"));

    // Destroying the sockets closes them, and the server must then drop its count back to zero.
    clients.clear();
    QTRY_COMPARE_WITH_TIMEOUT(streams(), 0, 20000);
}

// A stream that is never read fills what the kernel holds for it, then MaxUnsent of the service's own: it is
// dropped there, and a room that reads gets every publication all along.
void TestRoomServer::stalledClientIsDropped()
{
    // A raw POSIX socket is used because nothing ever reads from it. A QTcpSocket would drain the
    // data into its own buffer from the event loop.
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(stalled >= 0);
    // Closes the socket on every way out of the slot, including a failed QVERIFY.
    auto closeStalled = qScopeGuard([stalled] { ::close(stalled); });
    // The receive buffer is shrunk before connecting, so the stalled client's side fills after
    // only a few KB. The kernel may round the value.
    const int small = 4096;
    ::setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(stalled, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray request = "GET /events HTTP/1.1\r\nHost: room\r\n\r\n";
    QCOMPARE(::write(stalled, request.constData(), size_t(request.size())), ssize_t(request.size()));

    QTcpSocket reader;
    reader.connectToHost(QHostAddress::LocalHost, m_port);
    QVERIFY(reader.waitForConnected(5000));
    reader.write(request);
    QByteArray received;
    QVERIFY(RoomClient::waitFor(reader, received, "event: state", 1, 5000));
    // Both the stalled stream and the reading stream must be counted before the large states
    // start.
    QTRY_COMPARE_WITH_TIMEOUT(streams(), 2, 5000);

    // 40 states of about 48 KB each: some 2 MB for each client.
    const QByteArray title = QStringLiteral("长").repeated(16 * 1024).toUtf8();
    // Each state is waited for at the reader before the next is published, so the reader never
    // falls behind while the stalled client does.
    for (int i = 0; i < 40; ++i) {
        // The title is 16 × 1024 characters of 3 UTF-8 bytes each, which is 49,152 bytes. Forty of
        // them come to about 1.9 MB.
        publish(R"({"title":")" + title + R"(","n":)" + QByteArray::number(i) + "}");
        QVERIFY(RoomClient::waitFor(reader, received, "event: state", 1, 10000));
    }
    QVERIFY(received.contains(R"("n":39})"));
    // The count falls to 1 when the server drops the stalled stream.
    QTRY_COMPARE_WITH_TIMEOUT(streams(), 1, 5000);

    // The stalled client finds its stream ended after what it was sent.
    char buffer[65536];
    // Starts above zero so that the loop runs at least once.
    ssize_t got = 1;
    // Reads back what the kernel still holds for this client, in 64 KB pieces. The loop stops at
    // end of stream (0) or at an error such as a reset (-1).
    for (int i = 0; i < 10000 && got > 0; ++i)
        got = ::read(stalled, buffer, sizeof buffer);
    QVERIFY(got <= 0);
}

// A second server, made on this thread, is pointed at a port that the QTcpServer already holds.
void TestRoomServer::portInUse()
{
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::Any));
    RoomServer second;
    QSignalSpy failed(&second, &RoomServer::listenFailed);
    QSignalSpy listening(&second, &RoomServer::listening);
    second.listen(taken.serverPort());
    // Checked right after listen returns, without waiting, so the failure is reported while listen
    // is still running.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(listening.size(), 0);
    QCOMPARE(failed.first().first().toString(),
        QStringLiteral("端口 %1 已被其他程序占用，请换一个端口。").arg(taken.serverPort()));
    // The first service is not disturbed.
    QVERIFY(RoomClient::get(m_port, "/").startsWith("HTTP/1.1 200 OK"));
}

// The server needs no widgets, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestRoomServer)
#include "tst_roomserver.moc"
