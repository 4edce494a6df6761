#pragma once

#include <QByteArray>
#include <QObject>
#include <QThread>
#include <QTimer>

class ExamRun;
class RoomServer;

// The room screens as the program runs them: the web service on a thread of its own, fed with the run's
// state. The state is sent whenever it changes (looked at after every tick of the run, and every second
// when no run is on), when the clock was set, and at least every HeartbeatMs, so a page keeps the announcer's time.
class RoomService : public QObject
{
    Q_OBJECT
public:
    enum class Status { Off, Starting, Listening, Failed };
    static constexpr int HeartbeatMs = 5000;
    // The announcer's clock found this far from where it should be is taken as set, and sent at once.
    static constexpr int ClockMoveMs = 250;

    explicit RoomService(ExamRun& run, QObject* parent = nullptr);
    ~RoomService() override;

    // Listens on `port` when enabled (again, when it listened elsewhere), else stops; statusChanged() follows.
    void apply(bool enabled, quint16 port);

    Status status() const { return m_status; }
    quint16 port() const { return m_port; }
    // Why it is not listening, when it failed.
    const QString& failure() const { return m_failure; }
    // The pages receiving the state now.
    int clients() const { return m_clients; }

    // The notice of missed Announcements the pages show, as the countdown screen does.
    void setNotice(const QString& notice);

signals:
    void statusChanged();
    void clientsChanged(int clients);

private:
    void publish();

    ExamRun& m_run;
    QThread m_thread;
    RoomServer* m_server;
    QTimer m_poll;
    Status m_status = Status::Off;
    quint16 m_port = 0;
    QString m_failure;
    int m_clients = 0;
    QString m_notice;
    QByteArray m_sent;
    qint64 m_sentAt = 0; // steady time of the last send
    qint64 m_sentMsOfDay = 0; // the announcer's time of day then
};
