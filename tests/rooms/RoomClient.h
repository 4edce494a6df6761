#pragma once

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <sys/resource.h>

// A client of the room screens' service on this computer, on the test's thread (the service runs on its own).
namespace RoomClient {

// Sends `request` and reads until the service closes the connection (or 10 s pass).
inline QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray response;
    QElapsedTimer waited;
    waited.start();
    while (socket.state() == QAbstractSocket::ConnectedState && waited.elapsed() < 10000) {
        socket.waitForReadyRead(200);
        response += socket.readAll();
    }
    return response + socket.readAll();
}

inline QByteArray get(quint16 port, const QByteArray& target)
{
    return exchange(port, "GET " + target + " HTTP/1.1\r\nHost: room\r\n\r\n");
}

// Waits until `socket` has received `count` more occurrences of `marker`, reading into `received`. Events are
// processed meanwhile: what feeds the service may live on this thread.
inline bool waitFor(QTcpSocket& socket, QByteArray& received, const QByteArray& marker, int count, int ms)
{
    const qsizetype before = received.count(marker);
    QElapsedTimer waited;
    waited.start();
    while (received.count(marker) - before < count && waited.elapsed() < ms) {
        QTest::qWait(20);
        received += socket.readAll();
    }
    return received.count(marker) - before >= count;
}

// Every client is a descriptor on both ends here: room for hundreds of them.
inline void raiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace RoomClient
