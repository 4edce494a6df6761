/*
 * Asks the audio server once for its default output, on a private libpulse main loop that runs on
 * the calling thread. defaultOutput creates the loop and a context, connects, and then spins the
 * loop until Probe sets done or the deadline passes. The callbacks form a chain: the context
 * becomes ready, then server info arrives, then sink info for the default sink. Each step fills in
 * the shared AudioOutputState. A failure at any step, or the end of the chain, sets done. If the
 * loop stops before done is set, the result is marked Silent.
 */
#include "platform/AudioProbe.h"

#include "platform/PulseConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace {

// The questions are asked one after the other from the callbacks; `done` ends the loop.
struct Probe
{
    // Filled in step by step by the callbacks, so an early stop returns whatever was learnt so
    // far.
    AudioOutputState state;
    bool done = false;

    static void contextChanged(pa_context* context, void* userdata)
    {
        auto* self = static_cast<Probe*>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            // A null operation means the request was never sent and nothing will call back, so the
            // loop has to be ended here.
            if (pa_operation* o = pa_context_get_server_info(context, &Probe::serverInfo, self))
                pa_operation_unref(o);
            else
                self->done = true;
            break;
        // A refused or lost connection ends here with server still Unreachable, because serverInfo
        // never ran.
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->done = true;
            break;
        default:
            break;
        }
    }

    static void serverInfo(pa_context* context, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<Probe*>(userdata);
        // Any call, even one with null info, counts as the server having answered.
        self->state.server = AudioOutputState::Server::Answered;
        if (info)
            self->state.serverName
                = QStringLiteral("%1 %2").arg(QString::fromUtf8(info->server_name ? info->server_name : ""),
                    QString::fromUtf8(info->server_version ? info->server_version : ""));
        // Without a default sink name there is nothing more to ask, and hasOutput stays false.
        if (!info || !info->default_sink_name || !*info->default_sink_name) {
            self->done = true;
            return;
        }
        if (pa_operation* o
            = pa_context_get_sink_info_by_name(context, info->default_sink_name, &Probe::sinkInfo, self))
            pa_operation_unref(o);
        else
            self->done = true;
    }

    // A default sink name that names no sink (it was just removed) ends with an error: no output.
    static void sinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
    {
        auto* self = static_cast<Probe*>(userdata);
        // libpulse calls this once with the sink and eol 0, then again with a nonzero eol
        // (negative on error). Either of the later calls ends the probe.
        if (eol != 0 || !info) {
            self->done = true;
            return;
        }
        self->state.hasOutput = true;
        self->state.outputName = PulseConnection::outputName(*info);
        self->state.volumePercent = PulseConnection::volumePercent(info->volume);
        self->state.muted = info->mute;
    }
};

} // namespace

AudioOutputState AudioProbe::defaultOutput(int deadlineMs)
{
    // The deadline starts here, so connecting and every round of the loop share the one budget.
    const QDeadlineTimer deadline(deadlineMs);
    Probe probe;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop)
        return probe.state;
    pa_context* context
        = pa_context_new(pa_mainloop_get_api(loop), QCoreApplication::applicationName().toUtf8().constData());
    if (context) {
        pa_context_set_state_callback(context, &Probe::contextChanged, &probe);
        // No autospawn: a server that is down is reported, not replaced by one of our own.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            probe.done = true;
        while (!probe.done && !deadline.hasExpired()) {
            // The time left, at least 1 ms, becomes the poll timeout in microseconds, so no single
            // poll outlasts the deadline. For example, 250 ms left gives 250000.
            const qint64 leftUs = qMax<qint64>(1, deadline.remainingTime()) * 1000;
            if (pa_mainloop_prepare(loop, int(leftUs)) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        // Reaching here without done means either the deadline expired or the loop failed after
        // the connection was made.
        if (!probe.done)
            probe.state.server = AudioOutputState::Server::Silent;
        // The callback is cleared first so that the state change caused by disconnecting does not
        // reach probe, which is about to go out of scope.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return probe.state;
}
