#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "effect/convert.h"

namespace {
struct Case {
  double in;
  int32_t out;
};
}  // namespace

TEST(TruncToInt, TruncatesTowardZeroAndKeepsLow32Bits) {
  const double inf = std::numeric_limits<double>::infinity();
  const double two63 = 9223372036854775808.0;
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9999, 1},
      {-1.9999, -1},
      {-0.5, 0},  // (-1, 0) truncates to 0, not -1
      {-0.9999999, 0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {-std::numeric_limits<double>::denorm_min(), 0},
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MIN},   // 2^31: low 32 bits of 0x80000000
      {-2147483648.5, INT_MIN},  // truncates to -2^31 exactly
      {-2147483649.5, INT_MAX},  // -2^31 - 1 wraps to 0x7FFFFFFF
      {4294967295.0, -1},        // 2^32 - 1
      {4294967301.0, 5},         // 2^32 + 5
      {1e18, -1486618624},       // 0x0DE0B6B3A7640000
      {two63 - 1024.0, -1024},   // largest double below 2^63
      {-(two63 - 1024.0), 1024},
      {-two63, 0},  // exactly INT64_MIN: low 32 bits are 0
      {two63, 0},   // no 64-bit value: the indefinite integer
      {-two63 - 2048.0, 0},
      {1e300, 0},
      {-1e300, 0},
      {inf, 0},
      {-inf, 0},
      {std::nan(""), 0},
      {-std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(truncToInt(c.in), c.out) << c.in;
}
