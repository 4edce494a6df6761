#include "platform/QtSoundOutput.h"
