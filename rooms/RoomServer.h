#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>

class QTcpServer;
class RoomConnection;

// The room screens' web service: the page at "/" (with "/room.css" and "/room.js") and the announcer's
// state as Server-Sent Events at "/events". It is read-only and answers nothing else: other methods 405,
// other paths 404, requests the parser refuses 400, a request target over MaxTarget bytes 414, a request
// head over MaxHead bytes 431, a head not complete within HeadTimeoutMs 408. The page comes from the
// program's resources; no path ever reaches the disk.
//
// Meant to live on a thread of its own, so that no client, however slow or however many, can hold up the
// announcer: every slot is called queued. A stream client whose unsent data passes MaxUnsent is dropped;
// past MaxStreams streams and MaxConnections connections, newcomers get 503.
class RoomServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxStreams = 500;
    static constexpr int MaxConnections = 1000;
    static constexpr qint64 MaxUnsent = 64 * 1024;
    static constexpr int MaxTarget = 8 * 1024;
    static constexpr int MaxHead = 16 * 1024;
    static constexpr int HeadTimeoutMs = 10000;
    // A response not taken by its client within this time is dropped.
    static constexpr int DrainTimeoutMs = 20000;

    explicit RoomServer(QObject* parent = nullptr);
    ~RoomServer() override;

    // The monotonic clock publish() takes its steadyMs from, in milliseconds.
    static qint64 steadyNowMs();

public slots:
    // Listens on every address of this computer; listening() or listenFailed() follows.
    void listen(quint16 port);
    // Stops listening and drops every connection.
    void close();
    // The state every stream is sent, as one JSON object without its time. announcerMsOfDay is the
    // announcer's time of day at steadyMs (steadyNowMs()); each event carries the time of its send.
    void publish(const QByteArray& state, qint64 announcerMsOfDay, qint64 steadyMs);

signals:
    void listening(quint16 port);
    void listenFailed(const QString& message);
    void streamsChanged(int streams);

private:
    friend class RoomConnection;
    void onNewConnection();
    void startStream(RoomConnection* connection);
    void forget(RoomConnection* connection);
    QByteArray event() const;
    void send(RoomConnection* connection, const QByteArray& bytes);

    QTcpServer* m_server = nullptr;
    QSet<RoomConnection*> m_connections;
    QSet<RoomConnection*> m_streams;
    QByteArray m_state;
    qint64 m_announcerMsOfDay = 0;
    qint64 m_steadyMs = 0;
};
