// The nearest whole number to x, halves away from zero, as llround gives it.
// Computed here: the C library's rounding functions were the programs'
// only tie to the maths library, which every start then loaded.
#pragma once
#include <cstdint>
#include <limits>

namespace host {

inline std::int64_t Nearest(double x) {
  // Beyond 2^63 (and for NaN) llround has no answer; these hold at the ends.
  constexpr double LIMIT = 9223372036854775808.0;
  if (!(x > -LIMIT)) return x < 0 ? std::numeric_limits<std::int64_t>::min() : 0;
  if (x >= LIMIT) return std::numeric_limits<std::int64_t>::max();
  auto whole = static_cast<std::int64_t>(x);  // toward zero
  // Exact: x and its whole part share their exponent's range.
  const double part = x - static_cast<double>(whole);
  if (part >= 0.5) ++whole;
  if (part <= -0.5) --whole;
  return whole;
}

}  // namespace host
