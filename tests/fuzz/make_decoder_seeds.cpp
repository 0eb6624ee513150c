// Writes the decoder fuzzer's seed corpus into the folder given: short real
// encodes of the shapes music comes in (mono and stereo, 8 to 192 kHz) and
// chained files whose links change rate, as the fuzzer's starting points.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vorbis_writer.h"

namespace {

struct Shape {
  int rate, channels, frames;
};

// A tone with a click in it, so the encoder spends bits on more than one
// codebook; false when the encoder refused.
bool encode(const std::string& path, const Shape& s, int serial) {
  VorbisWriter* w = vorbisWriterOpen(path.c_str(), s.rate, s.channels, 0.1f, serial);
  if (!w) return false;
  std::vector<float> samples(static_cast<size_t>(s.frames) * s.channels);
  for (int i = 0; i < s.frames; ++i)
    for (int c = 0; c < s.channels; ++c)
      samples[static_cast<size_t>(i) * s.channels + c] = static_cast<float>(
          0.4 * std::sin(2 * 3.14159265358979 * (440.0 + 220 * c) * i / s.rate) + (i % 4000 < 40 ? 0.3 : 0.0));
  const bool wrote = vorbisWriterWrite(w, samples.data(), s.frames);
  return vorbisWriterClose(w) && wrote;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-decoder-seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Shape singles[] = {
      {8000, 1, 2000}, {22050, 1, 3000}, {44100, 2, 5000}, {48000, 2, 3000}, {96000, 1, 4000}, {192000, 2, 6000},
  };
  int serial = 100;
  std::vector<std::string> files;
  for (const Shape& s : singles) {
    const std::string path = dir + "/" + std::to_string(s.rate) + "-" + std::to_string(s.channels) + ".ogg";
    if (!encode(path, s, ++serial)) {
      std::fprintf(stderr, "make-decoder-seeds: could not encode %s\n", path.c_str());
      return 1;
    }
    files.push_back(path);
  }
  // Chained: 8 kHz then 192 kHz (the capture's hardest case), and three links
  // where only the last changes rate.
  const std::vector<std::vector<int>> chains = {{0, 5}, {2, 2, 1}, {3, 0, 4}};
  int n = 0;
  for (const auto& chain : chains) {
    std::string bytes;
    for (const int i : chain) bytes += slurp(files[static_cast<size_t>(i)]);
    std::ofstream(dir + "/chained-" + std::to_string(++n) + ".ogg", std::ios::binary) << bytes;
  }
  return 0;
}
