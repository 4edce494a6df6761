#include "platform/QtSoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace {
// How long past its length a play may take before it is given up.
constexpr int WatchdogSlackMs = 5000;
}

QtSoundOutput::QtSoundOutput(QObject* parent)
    : SoundOutput(parent)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &QtSoundOutput::finish);
    m_drain.setSingleShot(true);
    connect(&m_drain, &QTimer::timeout, this, &QtSoundOutput::finish);
    connect(&m_direct, &PulsePlayback::finished, this, &QtSoundOutput::finish);
}

QtSoundOutput::~QtSoundOutput()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
    }
}

void QtSoundOutput::play(const PcmSound& sound)
{
    if (m_playing)
        stop();
    m_playing = true;

    QAudioFormat format;
    format.setSampleRate(sound.sampleRate);
    format.setChannelCount(sound.channels);
    format.setSampleFormat(QAudioFormat::Int16);

    if (sound.isEmpty()) {
        QMetaObject::invokeMethod(this, &QtSoundOutput::finish, Qt::QueuedConnection);
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        playDirect(sound);
        return;
    }

    m_data = sound.samples;
    m_buffer.close();
    m_buffer.setData(m_data);
    m_buffer.open(QIODevice::ReadOnly);

    m_sink = std::make_unique<QAudioSink>(device, format);
    m_sink->start(&m_buffer);
    // Without a server start() fails at once; after the server went away it even reports that as a state change
    // from inside start(). Listening only from here on keeps the end asynchronous and the sink alive meanwhile.
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        discardSink();
        playDirect(sound);
        return;
    }
    connect(m_sink.get(), &QAudioSink::stateChanged, this, &QtSoundOutput::onStateChanged);
    m_watchdog.start(int(sound.durationMs()) + WatchdogSlackMs);
}

void QtSoundOutput::playDirect(const PcmSound& sound)
{
    m_buffer.close();
    m_direct.play(sound);
    m_watchdog.start(int(sound.durationMs()) + WatchdogSlackMs);
}

void QtSoundOutput::stop()
{
    if (m_playing)
        finish();
}

void QtSoundOutput::onStateChanged()
{
    if (!m_sink || !m_playing)
        return;
    switch (m_sink->state()) {
    case QAudio::IdleState:
        if (m_buffer.atEnd())
            drainThenFinish();
        break;
    case QAudio::StoppedState:
        finish();
        break;
    default:
        break;
    }
}

void QtSoundOutput::drainThenFinish()
{
    if (m_drain.isActive())
        return;
    // The data has been handed over but the device buffer still holds the tail.
    const qint64 tailUs = m_sink->format().durationForBytes(m_sink->bufferSize());
    m_drain.start(int(tailUs / 1000) + 20);
}

void QtSoundOutput::finish()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_watchdog.stop();
    m_drain.stop();
    m_direct.cancel();
    discardSink();
    m_buffer.close();
    emit finished();
}

void QtSoundOutput::discardSink()
{
    if (!m_sink)
        return;
    m_sink->disconnect(this);
    m_sink->stop();
    // Deleting the sink inside its own signal is unsafe; let the event loop do it.
    m_sink.release()->deleteLater();
}
