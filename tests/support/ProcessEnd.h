#pragma once

#include <QProcess>

// Waits up to `ms` for `process` to end. QProcess::waitForFinished() is false for a process whose end an
// event loop (a QTRY, a signal spy's wait) has already taken in, so a process that ended early would read
// as one that hung.
inline bool waitForEnd(QProcess& process, int ms)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
}
