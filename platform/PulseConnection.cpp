/*
 * Runs a libpulse threaded mainloop started at construction and makes or drops the context on it.
 * A mainloop that cannot start leaves loop null, so ensureContext then always returns false.
 * Context state changes are passed to the derived class's contextChanged(). Teardown drops the
 * context under the lock before stopping the loop.
 */
#include "platform/PulseConnection.h"

#include <QCoreApplication>

PulseConnection::PulseConnection()
    : loop(pa_threaded_mainloop_new())
{
    if (loop && pa_threaded_mainloop_start(loop) < 0) {
        pa_threaded_mainloop_free(loop);
        loop = nullptr;
    }
}

PulseConnection::~PulseConnection()
{
    if (!loop)
        return;
    {
        const Lock lock(loop);
        dropContext();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

bool PulseConnection::ensureContext(int patienceMs)
{
    if (!loop)
        return false;
    // A context that has failed, or is still not ready after patienceMs, is replaced by a fresh
    // connection attempt.
    if (context && (contextFailed() || (!contextReady() && m_contextAge.elapsed() > patienceMs)))
        dropContext();
    if (context)
        return true;
    context = pa_context_new(
        pa_threaded_mainloop_get_api(loop), QCoreApplication::applicationName().toUtf8().constData());
    if (!context)
        return false;
    pa_context_set_state_callback(context, &PulseConnection::onContextState, this);
    // No autospawn: a server that is down is not replaced by one of the program's own.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    m_contextAge.start();
    return true;
}

void PulseConnection::dropContext()
{
    if (!context)
        return;
    // The callback is cleared first so that disconnecting produces no state report for this
    // object.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    context = nullptr;
}

int PulseConnection::volumePercent(const pa_cvolume& volume)
{
    // Adding half of PA_VOLUME_NORM rounds to the nearest percent: a loudest channel at half the
    // normal volume gives 50.
    return int((qint64(pa_cvolume_max(&volume)) * 100 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM);
}

QString PulseConnection::outputName(const pa_sink_info& info)
{
    return QString::fromUtf8(info.description ? info.description : info.name);
}

void PulseConnection::onContextState(pa_context* context, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->contextChanged(pa_context_get_state(context));
}
