// The module loader: six steps that read the open module file front to back
// into the Module record, printing its title and sample names on the way.
// Each step ends the program itself when DOS reports a failure.
#pragma once
#include <cstdint>

void DetectSampleCount();
void LoadTitle();
void LoadSampleHeaders();
void LoadOrderList();
void LoadPatterns();
void LoadSampleData();
// The six steps in their order.
void LoadModuleSteps();

// The 22-byte sample-name buffer, followed by CR LF and "$".
extern std::uint8_t SampleNameBuffer[22 + 3];
