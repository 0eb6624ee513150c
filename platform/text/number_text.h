// Numbers as a person types them on a command line, read one strict way by
// the show and every tool: plain decimal digits, no space, no '+', no
// exponent, hex or rounding, and never an overflow.
#pragma once
#include <cstdint>

// Digits with an optional '.' and at most `fractionDigits` digits after it,
// to an exact integer count of 10^-fractionDigits units (so "2.5" with 3
// digits is 2500). false unless the whole text is such a number within
// low..high (in those units).
bool parseDecimal(const char* text, int fractionDigits, int64_t low, int64_t high, int64_t* out);

// A whole number within low..high: parseDecimal without a fraction.
bool parseWhole(const char* text, int low, int high, int* out);

// A whole number with an optional leading '-', within low..high.
bool parseSignedWhole(const char* text, int low, int high, int* out);
