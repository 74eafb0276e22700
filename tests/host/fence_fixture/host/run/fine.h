// The machine and the face are a host's to use.
#pragma once
#include "host/face/player.h"
#include "platform/machine.h"
