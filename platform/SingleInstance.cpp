#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

// The only thing a later copy can say. Anything else is dropped unread: nothing that arrives on the socket is
// ever interpreted beyond this comparison.
const QByteArray FrontRequest = QByteArrayLiteral("front\n");

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_lock(QDir(folder).filePath(QStringLiteral("lanzhong.lock")))
{
    // Stale only when its process is gone: never by age, since a run lasts all day and the wall clock may be
    // moved.
    m_lock.setStaleLockTime(0);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
}

QString SingleInstance::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool SingleInstance::claim()
{
    if (m_folder.isEmpty()) {
        qWarning("No runtime folder: a second copy of the program cannot be detected");
        return true;
    }
    if (!m_lock.tryLock(0)) {
        if (m_lock.error() == QLockFile::LockFailedError)
            return false;
        qWarning("Cannot make the lock in %s: a second copy of the program cannot be detected",
            qPrintable(m_folder));
        return true;
    }
    // Holding the lock, a socket already there was left by a copy that crashed.
    QLocalServer::removeServer(socketPath());
    if (!m_server.listen(socketPath()))
        qWarning("Cannot listen on %s: %s", qPrintable(socketPath()), qPrintable(m_server.errorString()));
    return true;
}

bool SingleInstance::askRunningCopyToFront(int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            socket.write(FrontRequest);
            const bool sent = socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
            socket.disconnectFromServer();
            return sent;
        }
        // The running copy may have the lock but not be listening yet.
        QThread::msleep(100);
    } while (!deadline.hasExpired());
    return false;
}

QString SingleInstance::socketPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("lanzhong.socket"));
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    const QByteArray received = socket->peek(FrontRequest.size() + 1);
    if (received == FrontRequest) {
        socket->disconnectFromServer();
        emit frontRequested();
    } else if (!FrontRequest.startsWith(received)) {
        socket->abort();
        socket->deleteLater();
    }
}
