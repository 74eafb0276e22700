/*
 * Sends the mixer's resampling, folding and running sums to one table of vector routines, picked
 * at first use and held in ChosenForm until UseVectorForm replaces it. A table may hold null for a
 * routine. The wrappers then return 0 or false, and that work is left to the caller.
 */
#include "mixer/vector_kernels.h"

#include "mixer/vector_forms.h"

namespace {

bool Always() { return true; }

const VectorLoops PORTABLE_LOOPS = {"portable", Always, nullptr, nullptr, nullptr};

// From the slowest to the fastest, as measured on the dense song.
const VectorLoops* const FORMS[] = {
    &PORTABLE_LOOPS,
#if defined(__x86_64__)
    &SSE41_LOOPS,
    &AVX2_LOOPS,
    &BYTE_PERMUTE_LOOPS,
#elif defined(__aarch64__)
    &NEON_LOOPS,
#elif defined(__wasm_simd128__)
    &SIMD128_LOOPS,
#endif
};
constexpr int FORM_COUNT = sizeof FORMS / sizeof FORMS[0];

int FastestForm() {
  // Entry 0 is taken untested, so the search ends there when no other form is present.
  int form = FORM_COUNT - 1;
  while (form > 0 && !FORMS[form]->present()) --form;
  return form;
}

int ChosenForm = -1;  // until the first use

const VectorLoops& Loops() {
  if (ChosenForm < 0) ChosenForm = FastestForm();
  return *FORMS[ChosenForm];
}

}  // namespace

int VectorFormCount() { return FORM_COUNT; }

const char* VectorFormName(int form) { return form >= 0 && form < FORM_COUNT ? FORMS[form]->name : "none"; }

bool VectorFormRuns(int form) { return form >= 0 && form < FORM_COUNT && FORMS[form]->present(); }

int CurrentVectorForm() {
  // Settles the choice first, as ChosenForm may still be -1.
  Loops();
  return ChosenForm;
}

bool UseVectorForm(int form) {
  // A refused form leaves the earlier choice in place.
  if (!VectorFormRuns(form)) return false;
  ChosenForm = form;
  return true;
}

std::uint16_t ResampleVector(std::uint8_t* out, std::uint16_t m, const std::uint8_t* data, const std::uint8_t* row,
                             std::uint16_t step, std::uint32_t& position, bool forward) {
  const VectorLoops& loops = Loops();
  // With the AVX-512 form, 15 samples return 0 and leave position alone; 16 return 16.
  return loops.resample ? loops.resample(out, m, data, row, step, position, forward) : 0;
}

bool FoldVector(std::uint8_t* dest, const std::uint8_t* first, std::size_t stride, std::size_t frames) {
  const VectorLoops& loops = Loops();
  if (!loops.fold) return false;
  loops.fold(dest, first, stride, frames);
  return true;
}

// The caller seeds sums[0] and provides count + 1 entries: seed 5 with bytes 1, 2 gives 5, 6, 8.
bool RunningSumsVector(const std::uint8_t* x, std::uint16_t* sums, int count) {
  const VectorLoops& loops = Loops();
  if (!loops.runningSums) return false;
  loops.runningSums(x, sums, count);
  return true;
}
