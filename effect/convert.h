// Float-to-integer conversion as the show defines it: truncate toward zero to
// a 64-bit integer and keep its low 32 bits. Where a value has no 64-bit
// integer (NaN, +-infinity, |v| >= 2^63) the result is what the x86
// conversion gives there, 0x8000000000000000, whose low 32 bits are 0.
#pragma once
#include <cstdint>

inline int32_t truncToInt(double v) {
  // 2^63 is exactly representable; anything at or beyond it (or NaN) has no
  // int64 value, and casting it would be undefined behaviour in C++.
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  int64_t wide = static_cast<int64_t>(v);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}
