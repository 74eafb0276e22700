/*
 * Clears the module record to zeros, with each sample segment marked as dataless.
 */
#include "module/module.h"

namespace {
constexpr ModuleRecord EmptyModule() {
  ModuleRecord m{};
  for (auto& s : m.SampleSegments) s = NO_SAMPLE_DATA;
  return m;
}
}  // namespace

ModuleRecord Module = EmptyModule();

void ResetModule() { Module = EmptyModule(); }
