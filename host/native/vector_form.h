// The mixer's vector form asked for in the environment, for benchmarks:
// TONVALA_VECTOR_FORM=portable, sse4.1, avx2, ... runs that form's loops
// instead of the fastest one the processor runs.
#pragma once
#include <optional>

namespace host {

constexpr const char* VECTOR_FORM_VARIABLE = "TONVALA_VECTOR_FORM";

// Uses the form the environment names; the exit status, with one line on
// standard error, where the build or this processor has no such form.
std::optional<int> UseAskedVectorForm();

}  // namespace host
