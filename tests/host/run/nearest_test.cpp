/*
 * Checks host::Nearest against std::llround on values where rounding easily goes wrong, and
 * against fixed results where llround has none to give.
 */
#include "host/run/nearest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// As the C library rounds, halves away from zero, wherever it gives an
// answer; beyond that the ends of the range.
TEST(Nearest, RoundsAsTheCLibraryDoes) {
  // Adding 0.5 and truncating would fail here: 0.49999999999999994 + 0.5 comes to 1.0 in a double,
  // yet the nearest integer is 0.
  const double cases[] = {0.0,
                          -0.0,
                          0.5,
                          -0.5,
                          1.5,
                          -2.5,
                          0.49999999999999994,
                          -0.49999999999999994,
                          2.4999999999999996,
                          42613.571428571,
                          4503599627370495.5,
                          4503599627370497.0,
                          -9007199254740993.0,
                          9223372036854774784.0,
                          -9223372036854775808.0};
  for (const double x : cases) EXPECT_EQ(host::Nearest(x), std::llround(x)) << x;
  // From here on llround has no defined result, so the expected values are written out.
  EXPECT_EQ(host::Nearest(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(host::Nearest(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(host::Nearest(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(host::Nearest(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
