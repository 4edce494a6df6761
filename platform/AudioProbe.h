#pragma once

#include <QString>

// What the audio server says of its default output, asked once.
struct AudioOutputState
{
    enum class Server { Answered, Unreachable, Silent };
    Server server = Server::Unreachable; // Silent: it took the connection and did not answer in time
    QString serverName; // e.g. "pulseaudio 16.1"
    bool hasOutput = false; // a default output exists
    QString outputName;
    int volumePercent = 0;
    bool muted = false;
};

namespace AudioProbe {

constexpr int DeadlineMs = 3000;

// Connects afresh (as libpulse is told to by PULSE_SERVER, XDG_RUNTIME_DIR ...) and asks for the default
// output. Blocks its thread for at most deadlineMs, a frozen server included: call it on a worker thread.
AudioOutputState defaultOutput(int deadlineMs = DeadlineMs);

} // namespace AudioProbe
