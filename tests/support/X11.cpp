#include "X11.h"
