/*
 * Records from the PulseAudio server's default input into memory. start() writes the recording's
 * id, sample spec and wish for a stream into the Connection under the mainloop lock, then opens a
 * stream on a ready context or has a connection made. The libpulse callbacks run on the mainloop
 * thread and queue Started, Captured and Failed events, tagged with that id, to this object's
 * thread. onEvent drops events from older recordings, appends captured bytes and re-arms the stall
 * watchdog. end() closes the stream, and drops the connection when the close is not certain or the
 * context failed.
 */
#include "platform/PulseSoundInput.h"

#include "platform/PulseConnection.h"

namespace {

// These are wave format tags. sampleFormatOf tests only for FormatFloat; every other tag is read
// as integer PCM.
constexpr int FormatPcm = 1;
constexpr int FormatFloat = 3;
// How much the server gathers before it hands captured sound over.
constexpr pa_usec_t FragmentUs = 100'000;

// The server's sample format for a wave format; PA_SAMPLE_INVALID when it has none (64-bit float).
pa_sample_format_t sampleFormatOf(const WavFormat& wav)
{
    // For example, 32-bit float maps to FLOAT32LE, while 64-bit float gets no format and start()
    // falls back to S16LE.
    if (wav.formatTag == FormatFloat)
        return wav.bitsPerSample == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_INVALID;
    // 8-bit wave samples are unsigned, and wider ones are signed little-endian. An unlisted width
    // such as 12 yields PA_SAMPLE_INVALID.
    switch (wav.bitsPerSample) {
    case 8:
        return PA_SAMPLE_U8;
    case 16:
        return PA_SAMPLE_S16LE;
    case 24:
        return PA_SAMPLE_S24LE;
    case 32:
        return PA_SAMPLE_S32LE;
    default:
        return PA_SAMPLE_INVALID;
    }
}

// Maps a libpulse error to the reason failed() carries. Any code not listed, such as
// PA_ERR_CONNECTIONREFUSED or PA_ERR_NOTSUPPORTED, gets the general message.
QString reasonFor(int error)
{
    switch (error) {
    case PA_ERR_NOENTITY:
        return QStringLiteral("没有找到录音设备，请检查麦克风是否已连接");
    case PA_ERR_TIMEOUT:
        return QStringLiteral("录音设备没有响应，请检查声音服务是否正常");
    default:
        return QStringLiteral("无法打开录音设备，请检查麦克风是否可用");
    }
}

} // namespace

// The libpulse side. The callbacks never call the owner; they post events to its thread, tagged with the
// recording they belong to.
struct PulseSoundInput::Connection final : PulseConnection
{
    explicit Connection(PulseSoundInput* owner)
        : owner(owner)
    {
    }

    // The lock keeps callbacks from running while the stream and the context are torn down.
    ~Connection() override
    {
        if (!loop)
            return;
        const Lock lock(loop);
        closeStream();
        dropContext();
    }

    // The recording id is read when the event is posted, so onEvent can tell an event from an
    // earlier recording. The owner is called later, on its own thread.
    void post(Event event, const QByteArray& data = {}, int error = PA_OK) const
    {
        PulseSoundInput* const target = owner;
        const quint64 forRecording = recording;
        QMetaObject::invokeMethod(
            target,
            [target, forRecording, event, data, error] { target->onEvent(forRecording, event, data, error); },
            Qt::QueuedConnection);
    }

    void openStream()
    {
        stream = pa_stream_new(context, "recording", &sampleSpec, nullptr);
        if (!stream) {
            post(Event::Failed, {}, pa_context_errno(context));
            return;
        }
        pa_stream_set_state_callback(stream, &Connection::streamChanged, this);
        pa_stream_set_read_callback(stream, &Connection::readable, this);
        // The server picks every field set to -1. For 48000 Hz stereo S16LE, fragsize is
        // 48000×2×2×0.1 = 19200 bytes.
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(-1);
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(pa_usec_to_bytes(FragmentUs, &sampleSpec));
        if (pa_stream_connect_record(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY) < 0) {
            // The error is read before closeStream() makes further libpulse calls.
            const int error = pa_context_errno(context);
            closeStream();
            post(Event::Failed, {}, error);
        }
    }

    // Ends the stream at once. False when it was still being created: the server may make it later, so only
    // dropping the connection is sure to end it.
    bool closeStream()
    {
        // Cleared first, so a context that later becomes ready opens no stream.
        wanted = false;
        if (!stream)
            return true;
        // The callbacks are unhooked before the unref, so nothing is posted for this stream
        // afterwards.
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        const bool ready = pa_stream_get_state(stream) == PA_STREAM_READY;
        if (ready)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        // A stream that is not ready on a context that is not ready can no longer be created, so
        // the stream is ended.
        return ready || !contextReady();
    }

    void contextChanged(pa_context_state_t state) override
    {
        switch (state) {
        case PA_CONTEXT_READY:
            // This opens the stream for a recording that was waiting for a reconnect.
            if (wanted && !stream)
                openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            // Failed is reported only when a recording is involved. Its error gives the general
            // reason.
            if (wanted || stream)
                post(Event::Failed, {}, PA_ERR_CONNECTIONREFUSED);
            break;
        default:
            break;
        }
    }

    static void streamChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        switch (pa_stream_get_state(stream)) {
        // The recording counts as started once its stream is ready, before any sound arrives.
        case PA_STREAM_READY:
            self->post(Event::Started);
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            self->post(Event::Failed, {}, pa_context_errno(pa_stream_get_context(stream)));
            break;
        default:
            break;
        }
    }

    // Gathers every readable fragment into one chunk, so that one Captured event is posted per
    // callback.
    static void readable(pa_stream* stream, size_t, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        QByteArray chunk;
        const void* data = nullptr;
        size_t length = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &length) < 0) {
                self->post(Event::Failed, {}, pa_context_errno(pa_stream_get_context(stream)));
                return;
            }
            // A peek that reports length 0 while data is readable means nothing more can be taken
            // now.
            if (length == 0)
                break;
            // A hole in the input is kept as silence, so that what follows stays in its place.
            if (data)
                chunk.append(static_cast<const char*>(data), qsizetype(length));
            else
                chunk.append(qsizetype(length), self->sampleSpec.format == PA_SAMPLE_U8 ? '\x80' : '\0');
            // Every fragment that was peeked must be dropped, or the next peek returns it again.
            pa_stream_drop(stream);
        }
        if (!chunk.isEmpty())
            self->post(Event::Captured, chunk);
    }

    PulseSoundInput* const owner;
    pa_stream* stream = nullptr;
    pa_sample_spec sampleSpec {};
    bool wanted = false; // a recording waits for its stream or has it
    // post() copies this value into each event.
    quint64 recording = 0;
};

PulseSoundInput::PulseSoundInput(QObject* parent)
    : QObject(parent)
    , m_connection(std::make_unique<Connection>(this))
{
    m_startTimeout.setSingleShot(true);
    // Both timers feed PA_ERR_TIMEOUT into onEvent, which also drops the connection. A start
    // timeout carries a reason; a stall after the start gives an empty one.
    connect(&m_startTimeout, &QTimer::timeout, this,
        [this] { onEvent(m_recordingId, Event::Failed, {}, PA_ERR_TIMEOUT); });
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this,
        [this] { onEvent(m_recordingId, Event::Failed, {}, PA_ERR_TIMEOUT); });
    // Connected ahead, so that a recording starts at once.
    if (m_connection->loop) {
        const Connection::Lock lock(m_connection->loop);
        m_connection->ensureContext(StartTimeoutMs);
    }
}

PulseSoundInput::~PulseSoundInput() = default;

void PulseSoundInput::start(const WavFormat& wanted)
{
    if (m_recording)
        end();
    m_captured.clear();
    m_recording = true;
    m_started = false;
    // Events tagged with an older id are now ignored by onEvent.
    const quint64 recording = ++m_recordingId;

    m_format = wanted;
    pa_sample_spec sampleSpec { sampleFormatOf(wanted), uint32_t(wanted.sampleRate),
        uint8_t(wanted.channels) };
    if (sampleSpec.format == PA_SAMPLE_INVALID) {
        sampleSpec.format = PA_SAMPLE_S16LE;
        // m_format is adjusted so that format() describes the bytes actually captured.
        m_format.formatTag = FormatPcm;
        m_format.bitsPerSample = 16;
    }
    Connection& c = *m_connection;
    if (!c.loop || !pa_sample_spec_valid(&sampleSpec)) {
        // The failure is queued, so failed() arrives after start() returns, as other failures do.
        QMetaObject::invokeMethod(
            this, [this, recording] { onEvent(recording, Event::Failed, {}, PA_ERR_NOTSUPPORTED); },
            Qt::QueuedConnection);
        return;
    }
    m_startTimeout.start(StartTimeoutMs);

    // These fields are read by the callbacks on the mainloop thread, so they are written under the
    // lock.
    const Connection::Lock lock(c.loop);
    c.recording = recording;
    c.sampleSpec = sampleSpec;
    c.wanted = true;
    if (c.contextReady())
        c.openStream();
    // A connection that failed, or has not answered within the time a start may wait, is given up for a new
    // one.
    else if (!c.ensureContext(StartTimeoutMs))
        c.post(Event::Failed, {}, PA_ERR_CONNECTIONREFUSED);
}

void PulseSoundInput::stop()
{
    if (m_recording)
        end();
}

void PulseSoundInput::onEvent(quint64 recording, Event event, const QByteArray& data, int error)
{
    // A stale event, or one that arrives after end(), is dropped.
    if (recording != m_recordingId || !m_recording)
        return;
    switch (event) {
    case Event::Started:
        m_started = true;
        m_startTimeout.stop();
        m_watchdog.start(StallTimeoutMs);
        emit started();
        break;
    case Event::Captured:
        m_captured += data;
        // Each chunk re-arms the watchdog; StallTimeoutMs without data ends the recording.
        m_watchdog.start(StallTimeoutMs);
        break;
    case Event::Failed: {
        const bool started = m_started;
        end();
        // A server that failed or did not answer is not trusted with the next recording.
        if (error == PA_ERR_TIMEOUT && m_connection->loop) {
            const Connection::Lock lock(m_connection->loop);
            m_connection->dropContext();
        }
        // After the start, the reason is empty and m_captured keeps what arrived.
        emit failed(started ? QString() : reasonFor(error));
        break;
    }
    }
}

void PulseSoundInput::end()
{
    // Cleared first, so events still queued for this recording are ignored.
    m_recording = false;
    m_startTimeout.stop();
    m_watchdog.stop();
    if (Connection& c = *m_connection; c.loop) {
        const Connection::Lock lock(c.loop);
        // A close that is not certain means the server may still create the stream, so the
        // connection is dropped.
        if (!c.closeStream() || c.contextFailed())
            c.dropContext();
    }
}
