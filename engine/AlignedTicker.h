#pragma once

#include <QObject>
#include <QTimer>

class Clock;

// A one-second timer whose ticks fall just after each whole second of the wall clock, so the first tick of a
// minute comes within a few milliseconds of the minute's start (a plain 1000 ms timer lags by a random
// 0..1000 ms).
class AlignedTicker : public QObject
{
    Q_OBJECT
public:
    explicit AlignedTicker(const Clock& clock, QObject* parent = nullptr);

    // Starting an active ticker changes nothing: its ticks go on unchanged.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // Milliseconds until the next tick; -1 while stopped.
    int remainingTime() const { return m_timer.remainingTime(); }

signals:
    void timeout();

private:
    void scheduleNext();
    void fire();

    const Clock& m_clock;
    QTimer m_timer;
    bool m_active = false;
};
