// The module loader: six steps that read the open module file front to back
// into the Module record, printing its title and sample names on the way.
// Each step ends the program itself when DOS reports a failure.
#pragma once
#include <array>
#include <cstdint>

#include "module/module.h"

void DetectSampleCount();
void LoadTitle();
void LoadSampleHeaders();
void LoadOrderList();
void LoadPatterns();
void LoadSampleData();
// The six steps in their order.
void LoadModuleSteps();

// The sample-name buffer, followed by CR LF and "$"; the layout probe reads
// into it as well.
using SampleNameText = std::array<std::uint8_t, SAMPLE_NAME_LENGTH + 3>;
constexpr SampleNameText SAMPLE_NAME_BUFFER_START = [] {
  SampleNameText text{};
  text[SAMPLE_NAME_LENGTH] = '\r';
  text[SAMPLE_NAME_LENGTH + 1] = '\n';
  text[SAMPLE_NAME_LENGTH + 2] = '$';
  return text;
}();
extern SampleNameText SampleNameBuffer;
