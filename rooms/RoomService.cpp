#include "rooms/RoomService.h"

#include "engine/ExamRun.h"
#include "platform/Clock.h"
#include "rooms/RoomServer.h"
#include "rooms/RoomState.h"

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

RoomService::RoomService(ExamRun& run, QObject* parent)
    : QObject(parent)
    , m_run(run)
    , m_server(new RoomServer)
{
    m_thread.setObjectName(QStringLiteral("RoomServer"));
    m_server->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    // A reply to an apply() that a later one overtook is not news.
    connect(m_server, &RoomServer::listening, this, [this](quint16 port) {
        if (m_status != Status::Starting)
            return;
        m_port = port;
        m_status = Status::Listening;
        m_sent.clear();
        publish();
        emit statusChanged();
    });
    connect(m_server, &RoomServer::listenFailed, this, [this](const QString& reason) {
        if (m_status != Status::Starting)
            return;
        m_status = Status::Failed;
        m_failure = reason;
        emit statusChanged();
    });
    connect(m_server, &RoomServer::streamsChanged, this, [this](int streams) {
        m_clients = streams;
        emit clientsChanged(streams);
    });
    // The announcer comes first: on a busy computer the rooms' thread yields the processor to the minute
    // passes and the sound (a nice of 10 for this thread alone).
    connect(&m_thread, &QThread::started, &m_thread, [] { ::setpriority(PRIO_PROCESS, ::gettid(), 10); },
        Qt::DirectConnection);
    m_thread.start();

    // After the tick's pass: a minute that changes the countdown reaches the rooms at once.
    connect(&run, &ExamRun::ticked, this, &RoomService::publish, Qt::QueuedConnection);
    connect(&run, &ExamRun::titleChanged, this, &RoomService::publish, Qt::QueuedConnection);
    // Without a run there are no ticks: the settings, the title and the clock are looked at every second.
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, [this] {
        if (!m_run.isRunning())
            publish();
    });
}

RoomService::~RoomService()
{
    QMetaObject::invokeMethod(m_server, &RoomServer::close, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void RoomService::apply(bool enabled, quint16 port)
{
    if (!enabled) {
        m_poll.stop();
        QMetaObject::invokeMethod(m_server, &RoomServer::close, Qt::QueuedConnection);
        m_status = Status::Off;
        m_clients = 0;
        emit statusChanged();
        return;
    }
    if (m_port == port && (m_status == Status::Listening || m_status == Status::Starting))
        return;
    m_port = port;
    m_status = Status::Starting;
    m_failure.clear();
    m_poll.start();
    QMetaObject::invokeMethod(m_server, [server = m_server, port] { server->listen(port); });
    emit statusChanged();
}

void RoomService::setNotice(const QString& notice)
{
    m_notice = notice;
    publish();
}

void RoomService::publish()
{
    if (m_status != Status::Listening)
        return;
    const QByteArray state = roomState(m_run.fields(), m_run.title(), m_notice);
    const qint64 steady = RoomServer::steadyNowMs();
    const qint64 msOfDay = m_run.clock().now().time().msecsSinceStartOfDay();
    // A clock set or moved shows in the rooms at once, not at the next heartbeat.
    const qint64 drift = msOfDay - (m_sentMsOfDay + steady - m_sentAt);
    const bool clockMoved = std::abs(drift) > ClockMoveMs;
    if (state == m_sent && steady - m_sentAt < HeartbeatMs && !clockMoved)
        return;
    m_sent = state;
    m_sentAt = steady;
    m_sentMsOfDay = msOfDay;
    QMetaObject::invokeMethod(m_server,
        [server = m_server, state, msOfDay, steady] { server->publish(state, msOfDay, steady); });
}
