// One picture of 0x00RRGGBB words written as an 8-bit RGB PNG.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// rows: height pointers of scratch space, filled here (no allocation per call).
bool png_write_frame(FILE* out, const uint32_t* pixels, int width, int height,
                     const unsigned char** rows, char* error, size_t errorSize);
