#pragma once

#include "e2e/ProgramRun.h"
#include "support/AudioServer.h"
#include "support/MonitorRecording.h"

#include <QTest>

#include <memory>

// The opening of an end-to-end test program's initTestCase(): libfaketime must be installed (its absence
// fails the program), and `server` becomes a private audio server of the program's own, started. Where no
// audio server can be started at all, the whole program is skipped.
#define LZ_E2E_START(server)                                                                                  \
    do {                                                                                                      \
        QVERIFY2(!ProgramRun::fakeTimeLibrary().isEmpty(),                                                    \
            "libfaketime is missing (scripts/install-deps installs it)");                                     \
        (server) = std::make_unique<PrivateAudioServer>();                                                    \
        if (!(server)->start() || !MonitorRecording::serverAvailable())                                       \
            QSKIP("no audio server can be started here (pulseaudio)");                                        \
    } while (false)
