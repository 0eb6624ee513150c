// Shared picture and music types of the show.
#pragma once
#include <cstdint>

// One pixel is 0x00RRGGBB. A FrameBuffer is width x height of them, row after
// row, pitch exactly width; only whole words are read, compared and written.
typedef uint32_t Pixel;

// 1024 spectrum magnitudes of the music, refilled once per frame by the driver.
constexpr int spectrumSize = 1024;
typedef float SpectrumFrame[spectrumSize];
