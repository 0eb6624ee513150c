// Small Ogg Vorbis files made on the spot for the audio tests.
#pragma once
#include <cstdint>
#include <string>

// A path in the test temp folder that no other test process uses.
std::string audioTestPath(const std::string& name);

// Writes `frames` frames of a sine per channel: left at leftHz, right at
// rightHz (a mono file uses leftHz), both of amplitude `amplitude`. Returns
// the path, or "" when encoding failed.
std::string audioTestToneFile(const std::string& name, int frames, double leftHz, double rightHz, double amplitude,
                              int rate = 44100, int channels = 2);

// Writes `bytes` as the whole content of a file; returns its path.
std::string audioTestRawFile(const std::string& name, const std::string& bytes);
std::string audioTestReadFile(const std::string& path);

// `link` (one whole Ogg stream) repeated `count` times, each copy with its
// own serial number, as a chained file.
std::string audioTestChain(const std::string& link, int count);
// `bytes` (an Ogg Vorbis stream whose first page holds just the
// identification header) claiming another sample rate, checksum mended.
std::string audioTestWithRate(std::string bytes, uint32_t rate);

// Frequency of the centre of analysis bin k at 44100 Hz.
double audioTestBinHz(int k);
