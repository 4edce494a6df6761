#pragma once

#include "platform/ProgramFolders.h"

class Clock;
class MessageService;
class SoundOutput;
class SpeechEngine;

// The services the main window works through; the program passes the real ones, tests pass fakes.
struct AppServices
{
    ProgramFolders folders; // where files are written and sounds found
    const Clock* clock = nullptr;
    MessageService* messages = nullptr;
    SoundOutput* output = nullptr;
    SpeechEngine* speech = nullptr; // may be unavailable
};
