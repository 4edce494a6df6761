#pragma once

#include <QString>

// Whether systemd says the system clock is synchronised with network time (org.freedesktop.timedate1's
// NTPSynchronized on the system D-Bus).
namespace ClockSync {

enum class State { Synchronized, NotSynchronized, Unknown };

constexpr int TimeoutMs = 1500;

// Blocks its thread for at most about timeoutMs. For Unknown, *why says why in a few words of Chinese.
State query(QString* why = nullptr, int timeoutMs = TimeoutMs);

} // namespace ClockSync
