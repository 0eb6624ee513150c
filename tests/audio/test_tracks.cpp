#include "test_tracks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "vorbis_writer.h"

std::string audio_test_path(const std::string& name) {
  return ::testing::TempDir() + "nani_audio_" + std::to_string(getpid()) + "_" + name;
}

std::string audio_test_tone_file(const std::string& name, int frames, double leftHz,
                                 double rightHz, double amplitude, int rate, int channels) {
  const std::string path = audio_test_path(name);
  VorbisWriter* w = vorbis_writer_open(path.c_str(), rate, channels, 0.6f, 1234);
  if (!w) return "";
  const double pi = 3.14159265358979323846;
  std::vector<float> block;
  bool ok = true;
  for (int start = 0; start < frames; start += 4096) {
    const int n = std::min(4096, frames - start);
    block.assign(size_t(n) * channels, 0.0f);
    for (int i = 0; i < n; ++i) {
      const double t = double(start + i) / rate;
      block[size_t(i) * channels] = float(amplitude * std::sin(2 * pi * leftHz * t));
      if (channels == 2) block[size_t(i) * 2 + 1] = float(amplitude * std::sin(2 * pi * rightHz * t));
    }
    ok = vorbis_writer_write(w, block.data(), n) && ok;
  }
  ok = vorbis_writer_close(w) && ok;
  return ok ? path : "";
}

std::string audio_test_raw_file(const std::string& name, const std::string& bytes) {
  const std::string path = audio_test_path(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string audio_test_read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

double audio_test_bin_hz(int k) { return k * 44100.0 / 2048.0; }
