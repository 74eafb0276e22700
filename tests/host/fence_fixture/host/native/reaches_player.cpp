// A host file that reads the song position itself instead of asking the face.
#include <string>

#include "host/face/player.h"
#include "replay/sequencer.h"
#include "platform/machine.h"
#include <mixer/output.h>
