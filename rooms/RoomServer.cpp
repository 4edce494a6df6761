/*
 * Serves the room page and a Server-Sent Events stream over plain TCP, building each HTTP/1.1
 * reply by hand. RoomServer accepts sockets and wraps each one in a RoomConnection. The connection
 * feeds bytes to http_parser until the request head is complete, then either answers once or hands
 * itself to startStream(). Every connection sits in m_connections, and streams sit in m_streams as
 * well. forget() takes a connection out of both and deletes it later, so its pointer stays valid
 * until control returns to the event loop. publish() stores the state and writes one event to
 * every stream.
 */
#include "rooms/RoomServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <chrono>
#include <http_parser.h>
#include <sys/socket.h>

namespace {

struct Resource
{
    QByteArray type;
    QByteArray body;
};

Resource resource(const char* path, const char* type)
{
    QFile file(QString::fromLatin1(path));
    file.open(QIODevice::ReadOnly);
    return { type, file.readAll() };
}

// The page's files, read once from the program's resources; nothing else is ever served.
const QHash<QByteArray, Resource>& pages()
{
    static const QHash<QByteArray, Resource> files {
        { "/", resource(":/rooms/page/index.html", "text/html; charset=utf-8") },
        { "/room.css", resource(":/rooms/page/room.css", "text/css; charset=utf-8") },
        { "/room.js", resource(":/rooms/page/room.js", "text/javascript; charset=utf-8") },
    };
    return files;
}

const QByteArray CommonHeaders = "Cache-Control: no-store\r\n"
                                 "X-Content-Type-Options: nosniff\r\n"
                                 "Referrer-Policy: no-referrer\r\n"
                                 "Content-Security-Policy: default-src 'self'; img-src 'self' data:; "
                                 "frame-ancestors 'none'\r\n";

// Builds the whole reply with Content-Length and "Connection: close", so the client knows where
// the body ends and expects no second request on this socket.
QByteArray response(int status, const QByteArray& reason, const QByteArray& type, const QByteArray& body,
    const QByteArray& extraHeaders = {})
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + CommonHeaders + extraHeaders
        + "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray refusal(int status, const QByteArray& reason, const QByteArray& extraHeaders = {})
{
    return response(status, reason, "text/plain; charset=utf-8",
        QByteArray::number(status) + ' ' + reason + '\n', extraHeaders);
}

constexpr qint64 MsPerDay = 24 * 3600 * 1000;

} // namespace

// One client connection: its request head read through http_parser, then one response, or the event stream.
class RoomConnection : public QObject
{
public:
    RoomConnection(QTcpSocket* socket, RoomServer* server)
        : QObject(server)
        , socket(socket)
        , m_server(server)
    {
        // Parented to the connection, so deleting the connection deletes the socket with it.
        socket->setParent(this);
        http_parser_init(&m_parser, HTTP_REQUEST);
        m_parser.data = this;
        m_timer.setSingleShot(true);
        // One timer bounds both phases. It runs for HeadTimeoutMs until the head is read, then for
        // DrainTimeoutMs once respond() restarts it. A timeout before answering sends 408, and a
        // timeout after answering drops the connection.
        m_timer.start(RoomServer::HeadTimeoutMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_responded)
                drop();
            else
                respond(refusal(408, "Request Timeout"));
        });
        connect(socket, &QTcpSocket::readyRead, this, &RoomConnection::readHead);
        connect(socket, &QTcpSocket::disconnected, this, [this] { m_server->forget(this); });
    }

    // The one response of this connection. Once it is sent, this side closes for writing and reads on, so
    // that the client is not reset (losing the response) over a request it is still sending; the client's
    // close, or DrainTimeoutMs, ends the connection.
    void respond(const QByteArray& bytes)
    {
        m_responded = true;
        connect(socket, &QTcpSocket::bytesWritten, this, &RoomConnection::closeWhenSent);
        socket->write(bytes);
        m_timer.start(RoomServer::DrainTimeoutMs);
    }

    void drop()
    {
        socket->abort();
        m_server->forget(this);
    }

    QTcpSocket* const socket;

private:
    void closeWhenSent()
    {
        // The write side is shut only once Qt's buffer is empty, so the client receives the whole
        // response before its end of stream.
        if (socket->bytesToWrite() == 0)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    }

    static RoomConnection* of(http_parser* parser) { return static_cast<RoomConnection*>(parser->data); }

    static const http_parser_settings& settings()
    {
        static const http_parser_settings parserSettings = [] {
            http_parser_settings s;
            http_parser_settings_init(&s);
            // on_url can be called several times for one target when the target spans reads, so
            // the bound is checked before each piece is added. With 8,000 bytes held and a
            // 300-byte piece, 8,300 exceeds 8,192, and the nonzero return stops the parser.
            s.on_url = [](http_parser* parser, const char* at, size_t length) {
                RoomConnection* connection = of(parser);
                if (connection->m_target.size() + qsizetype(length) > RoomServer::MaxTarget) {
                    connection->m_targetTooLong = true;
                    return 1;
                }
                connection->m_target.append(at, qsizetype(length));
                return 0;
            };
            s.on_headers_complete = [](http_parser* parser) {
                of(parser)->m_headComplete = true;
                // Pausing stops the parser at the end of the head, so any bytes after it stay
                // unparsed. The pause also leaves the parser's error set to HPE_PAUSED.
                http_parser_pause(parser, 1);
                return 0;
            };
            return s;
        }();
        return parserSettings;
    }

    void readHead()
    {
        if (m_responded || m_streaming) {
            // Nothing more is read from a client once it is answered.
            socket->skip(socket->bytesAvailable());
            return;
        }
        // Small reads: the parser hands over a long target in pieces, before the head's bound is reached.
        const QByteArray bytes = socket->read(4096);
        m_headBytes += bytes.size();
        http_parser_execute(&m_parser, &settings(), bytes.constData(), size_t(bytes.size()));
        const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
        // Order matters here. A nonzero on_url return and a pause both leave a parser error, so
        // the long target and the complete head are checked before the error test, which would
        // otherwise answer 400.
        if (m_targetTooLong)
            respond(refusal(414, "URI Too Long"));
        else if (m_headComplete)
            route();
        else if (error == HPE_HEADER_OVERFLOW || m_headBytes > RoomServer::MaxHead)
            respond(refusal(431, "Request Header Fields Too Large"));
        else if (error != HPE_OK)
            respond(refusal(400, "Bad Request"));
        else if (socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &RoomConnection::readHead);
    }

    void route()
    {
        if (m_parser.method != HTTP_GET) {
            respond(refusal(405, "Method Not Allowed", "Allow: GET\r\n"));
            return;
        }
        // The query is cut off before lookup, so "/?room=3" serves "/" and "/events?x" opens a
        // stream. Paths compare exactly, so "/index.html" gets 404.
        QByteArray path = m_target;
        const qsizetype query = path.indexOf('?');
        if (query >= 0)
            path.truncate(query);
        if (path == "/events") {
            m_streaming = true;
            m_timer.stop();
            m_server->startStream(this);
            return;
        }
        const auto page = pages().constFind(path);
        if (page == pages().constEnd())
            respond(refusal(404, "Not Found"));
        else
            respond(response(200, "OK", page->type, page->body));
    }

    RoomServer* m_server;
    http_parser m_parser;
    QByteArray m_target;
    qint64 m_headBytes = 0;
    bool m_targetTooLong = false;
    bool m_headComplete = false;
    bool m_responded = false;
    bool m_streaming = false;
    QTimer m_timer;
};

RoomServer::RoomServer(QObject* parent)
    : QObject(parent)
{
    // The library's own bound on a head, below its default of 80 KB.
    http_parser_set_max_header_size(MaxHead);
}

RoomServer::~RoomServer()
{
    close();
}

qint64 RoomServer::steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void RoomServer::listen(quint16 port)
{
    close();
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(100);
    if (!m_server->listen(QHostAddress::Any, port)) {
        const QString reason = m_server->serverError() == QAbstractSocket::AddressInUseError
            ? QStringLiteral("端口 %1 已被其他程序占用，请换一个端口。").arg(port)
            : QStringLiteral("无法在端口 %1 上开启：%2").arg(port).arg(m_server->errorString());
        delete m_server;
        m_server = nullptr;
        emit listenFailed(reason);
        return;
    }
    connect(m_server, &QTcpServer::newConnection, this, &RoomServer::onNewConnection);
    emit listening(m_server->serverPort());
}

void RoomServer::close()
{
    delete m_server;
    m_server = nullptr;
    const bool hadStreams = !m_streams.isEmpty();
    // Streams are cleared first and reported as a single streamsChanged(0), not one report per
    // connection.
    m_streams.clear();
    // Taken out first: a socket going down reports its disconnection while it is deleted.
    qDeleteAll(std::exchange(m_connections, {}));
    if (hadStreams)
        emit streamsChanged(0);
}

void RoomServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections.size() >= MaxConnections) {
            // Answered without being read, and gone once that is sent (or at once, if it is not taken).
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(refusal(503, "Service Unavailable", "Retry-After: 5\r\n"));
            socket->disconnectFromHost();
            QTimer::singleShot(DrainTimeoutMs, socket, [socket] { socket->abort(); });
            continue;
        }
        m_connections.insert(new RoomConnection(socket, this));
    }
}

void RoomServer::startStream(RoomConnection* connection)
{
    if (m_streams.size() >= MaxStreams) {
        // The refused connection is already marked as streaming, so readHead() discards its
        // further input, and respond() closes it after the 503.
        connection->respond(refusal(503, "Service Unavailable", "Retry-After: 5\r\n"));
        return;
    }
    m_streams.insert(connection);
    // The kernel's share of what a client has not taken is bounded too.
    connection->socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(MaxUnsent));
    // The head has no Content-Length because the body is the open-ended event stream. "retry:
    // 1000" sets the EventSource reconnection delay to one second.
    QByteArray head = "HTTP/1.1 200 OK\r\n" + CommonHeaders
        + "Content-Type: text/event-stream; charset=utf-8\r\nConnection: keep-alive\r\n\r\n"
          "retry: 1000\n\n";
    if (!m_state.isEmpty())
        head += event();
    send(connection, head);
    emit streamsChanged(int(m_streams.size()));
}

void RoomServer::forget(RoomConnection* connection)
{
    if (!m_connections.remove(connection))
        return;
    if (m_streams.remove(connection))
        emit streamsChanged(int(m_streams.size()));
    connection->deleteLater();
}

void RoomServer::publish(const QByteArray& state, qint64 announcerMsOfDay, qint64 steadyMs)
{
    m_state = state;
    m_announcerMsOfDay = announcerMsOfDay;
    m_steadyMs = steadyMs;
    const QByteArray bytes = event();
    // The set is copied first because send() can drop a connection, and forget() then removes it
    // from m_streams mid-loop. deleteLater keeps the pointer usable until the loop ends.
    const QList<RoomConnection*> streams = m_streams.values();
    for (RoomConnection* connection : streams)
        send(connection, bytes);
}

QByteArray RoomServer::event() const
{
    // Gives the announcer's time of day now: the time sent with publish(), carried forward by the
    // steady clock and wrapped into one day. Published at 86,399,000 and sent 2,000 ms later, the
    // sum 86,401,000 becomes 1,000. The second modulo brings a negative sum back into range.
    const qint64 now = ((m_announcerMsOfDay + steadyNowMs() - m_steadyMs) % MsPerDay + MsPerDay) % MsPerDay;
    QByteArray json = "{\"now\":" + QByteArray::number(now);
    // Drops the state's opening brace and appends the rest after "now", so {"title":"A"} becomes
    // {"now":1000,"title":"A"}. A state of "{}" just closes the object.
    if (m_state.size() > 2)
        json += ',' + m_state.mid(1);
    else
        json += '}';
    return "event: state\ndata: " + json + "\n\n";
}

void RoomServer::send(RoomConnection* connection, const QByteArray& bytes)
{
    connection->socket->write(bytes);
    // The stream is dropped once Qt holds more than MaxUnsent bytes for it. startStream() bounds
    // the kernel's share separately.
    if (connection->socket->bytesToWrite() > MaxUnsent)
        connection->drop();
}
