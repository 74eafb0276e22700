// Angle brackets do not get past the fence either, nor do the host's headers.
#include <vector>
#include <platform/memory.h>
#include "host/run/session.h"
