#include "card/pcm.h"

// Output cannot start before a buffer and a rate are registered.
std::uint16_t PcmStart() { return PCM_REFUSED; }
