#include "platform/PulsePlayback.h"

#include <QCoreApplication>
#include <QPointer>
#include <pulse/simple.h>
#include <system_error>
#include <thread>

namespace {

// Written in slices so that a cancel is seen within one slice.
constexpr pa_usec_t SliceUs = 50'000;
// A short server-side buffer keeps the start prompt and a cancel quick.
constexpr pa_usec_t BufferUs = 150'000;

bool playOn(pa_simple* stream, const QByteArray& samples, const pa_sample_spec& sampleFormat,
    const std::atomic_bool& cancelled)
{
    const qsizetype slice = qsizetype(pa_usec_to_bytes(SliceUs, &sampleFormat));
    int error = 0;
    for (qsizetype at = 0; at < samples.size(); at += slice) {
        if (cancelled)
            return pa_simple_flush(stream, &error) >= 0;
        const size_t length = size_t(qMin(slice, samples.size() - at));
        if (pa_simple_write(stream, samples.constData() + at, length, &error) < 0)
            return false;
    }
    return pa_simple_drain(stream, &error) >= 0;
}

bool playOnce(const PcmSound& sound, const QByteArray& clientName, const std::atomic_bool& cancelled)
{
    const pa_sample_spec sampleFormat { PA_SAMPLE_S16LE, uint32_t(sound.sampleRate),
        uint8_t(sound.channels) };
    if (!pa_sample_spec_valid(&sampleFormat))
        return false;
    pa_buffer_attr buffer;
    buffer.maxlength = uint32_t(-1);
    buffer.tlength = uint32_t(pa_usec_to_bytes(BufferUs, &sampleFormat));
    buffer.prebuf = uint32_t(-1);
    buffer.minreq = uint32_t(-1);
    buffer.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream = pa_simple_new(nullptr, clientName.constData(), PA_STREAM_PLAYBACK, nullptr,
        "announcement", &sampleFormat, nullptr, &buffer, &error);
    if (!stream)
        return false;
    const bool heard = playOn(stream, sound.samples, sampleFormat, cancelled);
    pa_simple_free(stream);
    return heard && !cancelled;
}

} // namespace

PulsePlayback::PulsePlayback(QObject* parent)
    : QObject(parent)
{
}

PulsePlayback::~PulsePlayback()
{
    cancel();
}

void PulsePlayback::play(const PcmSound& sound)
{
    cancel();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelled = cancelled;
    const quint64 play = ++m_play;
    QPointer<PulsePlayback> owner(this);
    const QByteArray clientName = QCoreApplication::applicationName().toUtf8();
    // The worker owns copies of all it touches and reports through the application object; the report is
    // dropped when this object or this play is gone by then.
    try {
        std::thread([sound, clientName, cancelled, owner, play] {
            const bool heard = playOnce(sound, clientName, *cancelled);
            QCoreApplication* const application = QCoreApplication::instance();
            if (!application)
                return; // the program is ending
            QMetaObject::invokeMethod(
                application,
                [owner, play, heard] {
                    if (owner)
                        owner->onWorkerDone(play, heard);
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the play ends unheard, as without a server.
        QMetaObject::invokeMethod(
            this, [this, play] { onWorkerDone(play, false); }, Qt::QueuedConnection);
    }
}

void PulsePlayback::cancel()
{
    if (m_cancelled)
        *m_cancelled = true;
    m_cancelled.reset();
}

void PulsePlayback::onWorkerDone(quint64 play, bool heard)
{
    if (play != m_play || !m_cancelled)
        return;
    m_cancelled.reset();
    emit finished(heard);
}
