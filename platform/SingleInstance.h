#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

// One running copy of the program per user: two copies would sound every Announcement twice.
// The first copy to start holds a lock file in the user's own runtime folder and listens there, on a socket
// only that user can open, for the one fixed request "come to the front". A later copy finds the lock held,
// sends that request and ends. The lock of a copy that crashed counts for nothing: its process is gone, so
// the next start takes the lock over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // `folder` must belong to the user alone; userFolder() is the one the program uses.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    // The user's runtime folder ($XDG_RUNTIME_DIR, else Qt's private per-user folder).
    static QString userFolder();

    // Makes this the running copy. False only when another copy holds the lock; when the lock cannot be made
    // at all (folder missing or read-only) this copy runs, since refusing to start would be worse.
    bool claim();

    // Asks the running copy to come to the front, trying for up to `timeoutMs` (it may be starting itself
    // and not yet listen). False when no copy could be reached.
    bool askRunningCopyToFront(int timeoutMs = 3000) const;

signals:
    // A later start asked this running copy to show its window.
    void frontRequested();

private:
    QString socketPath() const;
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    QLockFile m_lock;
    QLocalServer m_server; // closed before the lock is given up
};
