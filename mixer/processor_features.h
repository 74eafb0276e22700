// What this x86-64 processor and its operating system let the mixer's
// vector forms use, read once with CPUID and XGETBV. The compiler's own
// feature test would link a start-up routine that asks the processor a
// dozen questions in every run; under a hypervisor each costs
// microseconds, and the forms need three answers.
#pragma once

struct ProcessorFeatures {
  bool sse41;
  bool avx2;
  bool avx512vbmi;  // with F, BW and VL
};

const ProcessorFeatures& Processor();
