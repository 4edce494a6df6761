#include "platform/WavFile.h"
