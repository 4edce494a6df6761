#pragma once

#include <QElapsedTimer>
#include <QString>
#include <pulse/pulseaudio.h>

// One connection to the PulseAudio server on a libpulse mainloop thread of its own, for a sound output or
// input that must never wait for the server. Its members are touched only with the mainloop's lock held: by
// the owner's calls (which take it for a moment and make only calls that do not wait), and by libpulse's
// callbacks, which run on the mainloop thread with the lock held.
//
// A derived class makes its streams on the context and hears of the context's state through contextChanged();
// its destructor must close its streams and call dropContext() under the lock, so that no callback reaches it
// while it is being destroyed.
class PulseConnection
{
public:
    PulseConnection();
    virtual ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    struct Lock
    {
        explicit Lock(pa_threaded_mainloop* loop)
            : loop(loop)
        {
            pa_threaded_mainloop_lock(loop);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        pa_threaded_mainloop* loop;
    };

    // The loudest channel of a volume in percent of the normal volume, rounded.
    static int volumePercent(const pa_cvolume& volume);
    // What a user knows an output by: its description, else its name.
    static QString outputName(const pa_sink_info& info);

    bool contextReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }
    bool contextFailed() const { return context && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context)); }

    // Starts connecting unless a connection is there or on its way; one that failed, or has not answered
    // within patienceMs, is given up for a new one. False when no connection can even be begun.
    bool ensureContext(int patienceMs);
    // Without waiting: the socket is closed, the server forgets the connection when it next runs.
    void dropContext();

    pa_threaded_mainloop* loop = nullptr; // null when the mainloop thread could not be started
    pa_context* context = nullptr;

protected:
    // The context's new state, on the mainloop thread.
    virtual void contextChanged(pa_context_state_t state) = 0;

private:
    static void onContextState(pa_context* context, void* userdata);

    QElapsedTimer m_contextAge; // since the connection was begun
};
