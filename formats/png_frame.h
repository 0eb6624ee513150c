// One picture of 0x00RRGGBB words written as an 8-bit RGB PNG: the one PNG
// writer of the tools (replay's --png, capture's --frames, track-check's
// frames).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// On failure, error holds the reason: the system's (a failed write keeps its
// errno) or libpng's. Allocates nothing of its own beyond libpng's state.
bool writePngFrame(FILE* out, const uint32_t* pixels, int width, int height, char* error, size_t errorSize);
