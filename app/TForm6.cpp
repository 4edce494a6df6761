#include "app/TForm6.h"
