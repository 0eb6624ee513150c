/*
 * Turns strict decimal text into an exact integer. parseDecimal checks the bound at every digit,
 * so the value never overflows. The whole-number readers wrap it, and the signed one reads the
 * magnitude first, then checks the signed value against low..high.
 */
#include "number_text.h"

bool parseDecimal(const char* text, int fractionDigits, int64_t low, int64_t high, int64_t* out) {
  if (!text || fractionDigits < 0 || fractionDigits > 9 || high < 0) return false;
  int64_t unit = 1;
  for (int i = 0; i < fractionDigits; ++i) unit *= 10;
  int64_t value = 0;
  int digits = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    // Past `high` the number is refused, so it never grows beyond it.
    const int64_t digit = *p - '0', limit = high / unit;
    // Keeps value * 10 + digit within high / unit: with high 255 and unit 1, "256" fails at the 6
    // because 25 > (255 - 6) / 10 = 24.
    if (digit > limit || value > (limit - digit) / 10) return false;
    value = value * 10 + (*p - '0');
  }
  value *= unit;
  if (*p == '.') {
    int64_t place = unit;
    for (++p; *p >= '0' && *p <= '9'; ++p, ++digits) {
      // With unit 1000, "2.5" gives 2000, then place 100, then 2500.
      place /= 10;
      if (place == 0) return false;  // more fraction digits than the units keep
      if ((*p - '0') * place > high - value) return false;
      value += (*p - '0') * place;
    }
  }
  // digits counts both parts, so ".5" passes but "." and "" do not.
  if (*p || digits == 0 || value < low || value > high) return false;
  *out = value;
  return true;
}

bool parseWhole(const char* text, int low, int high, int* out) {
  int64_t value = 0;
  if (!parseDecimal(text, 0, low, high, &value)) return false;
  *out = static_cast<int>(value);
  return true;
}

bool parseSignedWhole(const char* text, int low, int high, int* out) {
  if (!text) return false;
  const bool negative = *text == '-';
  // Magnitudes up to the far bound of the side the sign picks.
  const int64_t most = negative ? -static_cast<int64_t>(low) : high;
  int64_t magnitude = 0;
  if (most < 0 || !parseDecimal(text + (negative ? 1 : 0), 0, 0, most, &magnitude)) return false;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}
