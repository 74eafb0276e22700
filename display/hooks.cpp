#include "display/hooks.h"

void ChannelScopeHook(std::uint16_t /*blockStart*/) {}
void OutputScopeHook(std::uint16_t /*ringHalf*/) {}
