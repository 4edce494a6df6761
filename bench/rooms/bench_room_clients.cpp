// Room screens as a load: `count` clients of the room service's event stream on one thread, in a process of
// its own (the rooms are other computers; they must not share the program's threads).
//   bench_room_clients <port> <count> [seconds]
// Each client asks http://127.0.0.1:<port>/events and reads all it is sent; it connects again RetryMs after
// it was refused or dropped, so the clients may start before the service listens. Prints, once every client
// has had its first state (or after FirstStateWaitMs):
//   rooms_clients_connected: <clients that had a state>
// and on SIGTERM, or after `seconds` when given:
//   rooms_events_received: <state events all clients read>
#include <QCoreApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int RetryMs = 200;
constexpr int FirstStateWaitMs = 20000;

// Written to by the SIGTERM handler, read by the event loop.
int termFds[2] = { -1, -1 };

void onTerm(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(termFds[0], &byte, 1);
}

struct Client
{
    QTcpSocket socket;
    QByteArray buffer;
    bool hadState = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool portOk = false;
    bool countOk = false;
    const quint16 port = args.value(1).toUShort(&portOk);
    const int count = args.value(2).toInt(&countOk);
    if (!portOk || !countOk || count < 1) {
        std::fprintf(stderr, "usage: bench_room_clients <port> <count> [seconds]\n");
        return 2;
    }

    // A socket each: the default soft limit of open files may be below the count.
    rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    if (socketpair(AF_UNIX, SOCK_STREAM, 0, termFds) != 0)
        return 1;
    QSocketNotifier term(termFds[1], QSocketNotifier::Read);
    QObject::connect(&term, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGTERM, onTerm);
    if (args.size() > 3)
        QTimer::singleShot(args.at(3).toInt() * 1000, &app, &QCoreApplication::quit);

    const QByteArray request
        = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
    qint64 events = 0;
    int hadState = 0;
    bool reported = false;
    const auto report = [&] {
        if (reported)
            return;
        reported = true;
        std::printf("rooms_clients_connected: %d\n", hadState);
        std::fflush(stdout);
    };
    QTimer::singleShot(FirstStateWaitMs, &app, report);

    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
        Client* client = clients.emplace_back(std::make_unique<Client>()).get();
        QTcpSocket* socket = &client->socket;
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, client, &request] {
            client->buffer.clear();
            socket->write(request);
        });
        QObject::connect(
            socket, &QTcpSocket::stateChanged, socket, [socket, port](QAbstractSocket::SocketState state) {
                if (state == QAbstractSocket::UnconnectedState)
                    QTimer::singleShot(RetryMs, socket,
                        [socket, port] { socket->connectToHost(QHostAddress::LocalHost, port); });
            });
        // Events end with an empty line; the response head and the stream's "retry:" come first.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, client] {
            client->buffer += socket->readAll();
            qsizetype end;
            while ((end = client->buffer.indexOf("\n\n")) >= 0) {
                if (client->buffer.startsWith("event: state\n")) {
                    ++events;
                    if (!client->hadState) {
                        client->hadState = true;
                        if (++hadState == count)
                            report();
                    }
                }
                client->buffer.remove(0, end + 2);
            }
        });
        socket->connectToHost(QHostAddress::LocalHost, port);
    }

    app.exec();
    // Closing them at the end is no drop to connect again after.
    for (const auto& client : clients)
        client->socket.disconnect();
    report();
    std::printf("rooms_events_received: %lld\n", events);
    return 0;
}
