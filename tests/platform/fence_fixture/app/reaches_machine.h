// A player header that goes past the typed calls: the fence must refuse it.
#pragma once
#include <cstdint>

#include "app/fine.h"
#include "platform/pc.h"
#include "platform/machine.h"
