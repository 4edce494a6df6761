#include "platform/PulseSoundOutput.h"

#include "platform/PulseConnection.h"

namespace {

// How long past its length a started play may take before it is given up.
constexpr int WatchdogSlackMs = 5000;
// The server's buffer for a stream: short, so that a sound starts at once and a stop is heard at once.
constexpr pa_usec_t BufferUs = 100'000;

const QString NoServer = QStringLiteral("无法连接音频服务");
const QString ServerSilent = QStringLiteral("音频服务无响应");
const QString ServerLost = QStringLiteral("播放中音频服务中断");
const QString ServerStalled = QStringLiteral("播放中音频服务停止响应");
const QString Stopped = QStringLiteral("已停止");

} // namespace

// The libpulse side. The callbacks never call the owner; they post events to its thread, tagged with the play
// they belong to.
struct PulseSoundOutput::Connection final : PulseConnection
{
    explicit Connection(PulseSoundOutput* owner)
        : owner(owner)
    {
    }

    ~Connection() override
    {
        if (!loop)
            return;
        const Lock lock(loop);
        closeStream();
        dropContext();
    }

    void post(Event event, const QString& detail = {}) const
    {
        PulseSoundOutput* const target = owner;
        const quint64 forPlay = play;
        QMetaObject::invokeMethod(
            target, [target, forPlay, event, detail] { target->onEvent(forPlay, event, detail); },
            Qt::QueuedConnection);
    }

    // Asks the server about the output the stream plays on: a muted or all but silent one is not heard.
    void checkOutput()
    {
        const uint32_t sink = pa_stream_get_device_index(stream);
        if (sink == PA_INVALID_INDEX)
            return;
        if (pa_operation* o = pa_context_get_sink_info_by_index(context, sink, &Connection::outputInfo, this))
            pa_operation_unref(o);
    }

    static void outputInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        if (eol || !info)
            return;
        auto* self = static_cast<Connection*>(userdata);
        const QString name = outputName(*info);
        const int percent = volumePercent(info->volume);
        if (info->mute)
            self->post(Event::Silenced, QStringLiteral("声音输出“%1”已静音").arg(name));
        else if (percent < MinimumVolumePercent)
            self->post(Event::Silenced, QStringLiteral("声音输出“%1”音量只有%2%").arg(name).arg(percent));
    }

    // The sound waiting in `data` gets a stream; its data follows as the server asks for it.
    void openStream()
    {
        stream = pa_stream_new(context, "sound", &sampleSpec, nullptr);
        if (!stream) {
            post(Event::Failed);
            return;
        }
        pa_stream_set_state_callback(stream, &Connection::streamChanged, this);
        pa_stream_set_write_callback(stream, &Connection::writable, this);
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        buffer.tlength = uint32_t(pa_usec_to_bytes(BufferUs, &sampleSpec));
        buffer.prebuf = uint32_t(-1); // as tlength, which the first write fills: playback starts with it
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
            < 0) {
            closeStream();
            post(Event::Failed);
        }
    }

    // Ends the stream at once. False when it was still being created: the server may make it later, so only
    // dropping the connection is sure to end it.
    bool closeStream()
    {
        if (drain) {
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
            drain = nullptr;
        }
        data.clear();
        if (!stream)
            return true;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        const bool ready = pa_stream_get_state(stream) == PA_STREAM_READY;
        if (ready)
            pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
        return ready || !contextReady();
    }

    void contextChanged(pa_context_state_t state) override
    {
        switch (state) {
        case PA_CONTEXT_READY:
            if (!data.isEmpty() && !stream)
                openStream();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (!data.isEmpty() || stream)
                post(Event::Failed);
            break;
        default:
            break;
        }
    }

    static void streamChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            self->post(Event::Failed);
    }

    static void writable(pa_stream* stream, size_t requested, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        const qsizetype length = qMin(qsizetype(requested), self->data.size() - self->written);
        if (length > 0) {
            if (pa_stream_write(stream, self->data.constData() + self->written, size_t(length), nullptr, 0,
                    PA_SEEK_RELATIVE)
                < 0) {
                self->post(Event::Failed);
                return;
            }
            if (self->written == 0) {
                self->post(Event::Started);
                self->checkOutput();
            }
            self->written += length;
        }
        if (self->written == self->data.size() && !self->drain)
            self->drain = pa_stream_drain(stream, &Connection::drained, self);
    }

    static void drained(pa_stream*, int success, void* userdata)
    {
        auto* self = static_cast<Connection*>(userdata);
        pa_operation_unref(self->drain);
        self->drain = nullptr;
        self->post(success ? Event::Drained : Event::Failed);
    }

    PulseSoundOutput* const owner;
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    pa_sample_spec sampleSpec {};
    QByteArray data; // the sound of the current play; empty when none is waiting or playing
    qsizetype written = 0;
    quint64 play = 0;
};

PulseSoundOutput::PulseSoundOutput(QObject* parent)
    : SoundOutput(parent)
    , m_connection(std::make_unique<Connection>(this))
{
    m_startTimeout.setSingleShot(true);
    m_startTimeout.setTimerType(Qt::PreciseTimer);
    connect(
        &m_startTimeout, &QTimer::timeout, this, [this] { end(PlayOutcome::NotHeard, ServerSilent, true); });
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { end(PlayOutcome::Cut, ServerStalled, true); });
    // Connected ahead, so that the first play is as quick as any other.
    if (m_connection->loop) {
        const Connection::Lock lock(m_connection->loop);
        m_connection->ensureContext(StartTimeoutMs);
    }
}

PulseSoundOutput::~PulseSoundOutput() = default;

void PulseSoundOutput::play(const PcmSound& sound)
{
    if (m_playing)
        end(PlayOutcome::Cut, Stopped, false);
    m_playing = true;
    m_started = false;
    m_silenced.clear();
    const quint64 play = ++m_play;
    m_durationMs = sound.durationMs();

    const pa_sample_spec sampleSpec { PA_SAMPLE_S16LE, uint32_t(sound.sampleRate), uint8_t(sound.channels) };
    Connection& c = *m_connection;
    if (!c.loop || sound.isEmpty() || !pa_sample_spec_valid(&sampleSpec)) {
        QMetaObject::invokeMethod(
            this, [this, play] { onEvent(play, Event::Failed); }, Qt::QueuedConnection);
        return;
    }
    m_startTimeout.start(StartTimeoutMs);

    const Connection::Lock lock(c.loop);
    c.play = play;
    c.sampleSpec = sampleSpec;
    c.data = sound.samples;
    c.written = 0;
    if (c.contextReady())
        c.openStream();
    // A connection that failed, or has not answered within the time a play may wait, is given up for a new
    // one.
    else if (!c.ensureContext(StartTimeoutMs))
        c.post(Event::Failed);
}

void PulseSoundOutput::stop()
{
    if (m_playing)
        end(PlayOutcome::Cut, Stopped, false);
}

qint64 PulseSoundOutput::playedMs() const
{
    return m_playing && m_started ? qMin(m_sounding.elapsed(), m_durationMs) : 0;
}

void PulseSoundOutput::onEvent(quint64 play, Event event, const QString& detail)
{
    if (play != m_play || !m_playing)
        return;
    switch (event) {
    case Event::Started:
        m_started = true;
        m_sounding.start();
        m_startTimeout.stop();
        m_watchdog.start(int(m_durationMs) + WatchdogSlackMs);
        emit started();
        break;
    case Event::Silenced:
        m_silenced = detail;
        break;
    case Event::Drained:
        if (m_silenced.isEmpty())
            end(PlayOutcome::Heard, {}, false);
        else
            end(PlayOutcome::NotHeard, m_silenced, false);
        break;
    case Event::Failed:
        if (m_started)
            end(PlayOutcome::Cut, ServerLost, false);
        else
            end(PlayOutcome::NotHeard, NoServer, false);
        break;
    }
}

void PulseSoundOutput::end(PlayOutcome outcome, const QString& reason, bool dropConnection)
{
    if (!m_playing)
        return;
    m_playing = false;
    m_startTimeout.stop();
    m_watchdog.stop();
    if (Connection& c = *m_connection; c.loop) {
        const Connection::Lock lock(c.loop);
        // A server that let a play time out is not trusted with the next one.
        if (!c.closeStream() || dropConnection || c.contextFailed())
            c.dropContext();
    }
    QMetaObject::invokeMethod(
        this, [this, outcome, reason] { emit finished(outcome, reason); }, Qt::QueuedConnection);
}
