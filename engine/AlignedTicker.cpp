#include "engine/AlignedTicker.h"

#include "platform/Clock.h"

AlignedTicker::AlignedTicker(const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AlignedTicker::fire);
}

void AlignedTicker::start()
{
    if (m_active)
        return;
    m_active = true;
    scheduleNext();
}

void AlignedTicker::stop()
{
    m_active = false;
    m_timer.stop();
}

void AlignedTicker::scheduleNext()
{
    // Just past the next whole second; a tick that came early only adds a harmless extra tick.
    m_timer.start(1000 - m_clock.now().time().msec() + 1);
}

void AlignedTicker::fire()
{
    if (!m_active)
        return;
    scheduleNext();
    emit timeout();
}
