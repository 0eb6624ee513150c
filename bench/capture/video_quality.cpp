// How close a recording's pictures come to the show's exact ones, and the
// conversion the recording uses, as a filter for encoder trials.
//
//   nani-video-quality convert --scale N
//       1024x768 0x00RRGGBB frames on standard input to the yuv420p frames
//       nani-capture sends its encoder, on standard output.
//   nani-video-quality compare --scale N [--rgb] [--skip K] EXACT DECODED
//       EXACT: the show's frames (--raw), skipping the first K; DECODED: the
//       recording decoded to yuv420p planes (BT.709, limited range; luma
//       averaged over each show pixel's scale x scale block, chroma sampled
//       at it), or with --rgb to ffmpeg's own bgr0 (each block's mean).
//       Prints frames, PSNR of blue over the picture and over the lit pixels
//       (those not black in the exact frame), and PSNR of R, G and B together.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "yuv_frame.h"

namespace {

constexpr int width = 1024, height = 768;

bool readAll(FILE* in, void* data, size_t size) { return fread(data, 1, size, in) == size; }

int usage() {
  fprintf(stderr,
          "usage: nani-video-quality convert --scale N < frames > yuv\n"
          "       nani-video-quality compare --scale N [--rgb] [--skip K] EXACT DECODED\n");
  return 2;
}

int convert(int scale) {
  std::vector<uint32_t> pixels(size_t(width) * height);
  std::vector<uint8_t> yuv(yuvFrameBytes(width, height, scale));
  while (readAll(stdin, pixels.data(), pixels.size() * 4)) {
    yuvFrameConvert(pixels.data(), width, height, scale, yuv.data());
    if (fwrite(yuv.data(), 1, yuv.size(), stdout) != yuv.size()) return 1;
  }
  return 0;
}

uint8_t toByte(double v) {
  const double r = std::nearbyint(v * 255.0);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// BT.709 limited range back to RGB.
void toRgb(double y, double cb, double cr, uint8_t rgb[3]) {
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double yn = (y - 16) / 219, pb = (cb - 128) / 224, pr = (cr - 128) / 224;
  const double r = yn + 2 * (1 - kr) * pr, b = yn + 2 * (1 - kb) * pb;
  rgb[0] = toByte(r);
  rgb[1] = toByte((yn - kr * r - kb * b) / kg);
  rgb[2] = toByte(b);
}

double psnr(double squares, double count) {
  if (count == 0) return 0;
  if (squares == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * count / squares);
}

int compare(int scale, bool rgbInput, long skip, const char* exactPath, const char* decodedPath) {
  FILE* exact = fopen(exactPath, "rb");
  FILE* decoded = fopen(decodedPath, "rb");
  if (!exact || !decoded) {
    fprintf(stderr, "nani-video-quality: cannot open %s\n", exact ? decodedPath : exactPath);
    return 1;
  }
  const size_t w = size_t(width) * scale, h = size_t(height) * scale;
  std::vector<uint32_t> pixels(size_t(width) * height);
  std::vector<uint8_t> frame(rgbInput ? w * h * 4 : w * h * 3 / 2);
  for (long i = 0; i < skip; ++i)
    if (!readAll(exact, pixels.data(), pixels.size() * 4)) {
      fprintf(stderr, "nani-video-quality: the exact frames end before frame %ld\n", skip);
      return 1;
    }
  double blue = 0, blueLit = 0, all = 0, lit = 0;
  long frames = 0;
  while (readAll(decoded, frame.data(), frame.size())) {
    if (!readAll(exact, pixels.data(), pixels.size() * 4)) {
      fprintf(stderr, "nani-video-quality: more decoded frames than exact ones\n");
      return 1;
    }
    const uint8_t* luma = frame.data();
    const uint8_t* cb = luma + w * h;
    const uint8_t* cr = cb + (w / 2) * (h / 2);
    for (size_t y = 0; y < size_t(height); ++y)
      for (size_t x = 0; x < size_t(width); ++x) {
        uint8_t rgb[3];
        if (rgbInput) {
          double sum[3] = {0, 0, 0};
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) {
              const uint8_t* p = &frame[((y * scale + dy) * w + x * scale + dx) * 4];
              sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
            }
          for (int c = 0; c < 3; ++c) rgb[c] = toByte(sum[c] / (scale * scale) / 255.0);
        } else {
          double ySum = 0;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) ySum += luma[(y * scale + dy) * w + x * scale + dx];
          const size_t c = (y * scale / 2) * (w / 2) + x * scale / 2;
          toRgb(ySum / (scale * scale), cb[c], cr[c], rgb);
        }
        const uint32_t p = pixels[y * width + x];
        const int want[3] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
        const double db = rgb[2] - want[2];
        blue += db * db;
        if (p != 0) blueLit += db * db, ++lit;
        for (int c = 0; c < 3; ++c) all += double(rgb[c] - want[c]) * (rgb[c] - want[c]);
      }
    ++frames;
  }
  const double count = double(frames) * width * height;
  printf("frames %ld  blue %.2f dB  blue lit %.2f dB  rgb %.2f dB  lit %.1f %%\n", frames, psnr(blue, count),
         psnr(blueLit, lit), psnr(all, 3 * count), count ? 100 * lit / count : 0);
  return frames > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  int scale = 2;
  bool rgb = false;
  long skip = 0;
  std::vector<const char*> files;
  for (int i = 2; i < argc; ++i) {
    if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
      scale = atoi(argv[++i]);
    else if (strcmp(argv[i], "--skip") == 0 && i + 1 < argc)
      skip = atol(argv[++i]);
    else if (strcmp(argv[i], "--rgb") == 0)
      rgb = true;
    else
      files.push_back(argv[i]);
  }
  if (scale != 1 && scale != 2) return usage();
  if (strcmp(argv[1], "convert") == 0 && files.empty()) return convert(scale);
  if (strcmp(argv[1], "compare") == 0 && files.size() == 2) return compare(scale, rgb, skip, files[0], files[1]);
  return usage();
}
