// The music's spectrum as the driver hands it to the effect each frame.
#pragma once

// 1024 spectrum magnitudes of the music, refilled once per frame by the driver.
constexpr int spectrumSize = 1024;
typedef float SpectrumFrame[spectrumSize];
