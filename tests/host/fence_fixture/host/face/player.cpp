// The face's definition may read the player's records.
#include "host/face/player.h"

#include "replay/sequencer.h"
