#include "platform/EspeakSpeech.h"
