#include "platform/KeepAwake.h"
