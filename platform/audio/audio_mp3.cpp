// MP3 (MPEG-1, 2 and 2.5 Layer III, and Layers I and II) through libmpg123,
// gapless: the encoder's delay and padding, where the file's LAME/Xing
// header gives them, are cut off as players do.
#include <mpg123.h>

#include <cstdlib>
#include <cstring>

#include "audio_codec.h"

namespace {

struct Mp3State {
  mpg123_handle* handle;
  FILE* stream;
  long rate;
};

mpg123_ssize_t readStream(void* stream, void* buffer, size_t bytes) {
  FILE* f = static_cast<FILE*>(stream);
  const size_t got = std::fread(buffer, 1, bytes, f);
  return got == 0 && std::ferror(f) ? -1 : static_cast<mpg123_ssize_t>(got);
}

off_t seekStream(void* stream, off_t offset, int whence) {
  FILE* f = static_cast<FILE*>(stream);
  if (audioFileSeek(f, offset, whence) != 0) return -1;
  return static_cast<off_t>(audioFileTell(f));
}

void mp3Close(void* state) {
  Mp3State* s = static_cast<Mp3State*>(state);
  mpg123_delete(s->handle);
  std::fclose(s->stream);
  std::free(s);
}

void* mp3Open(FILE* f, int* rate, int64_t* length, AudioFailure*) {
  Mp3State* s = static_cast<Mp3State*>(std::calloc(1, sizeof(Mp3State)));
  mpg123_handle* h = s ? mpg123_new(nullptr, nullptr) : nullptr;
  bool ok = h != nullptr;
  if (ok) {
    // Stereo float only, at any rate: mono is doubled by the library.
    mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_GAPLESS, 0);
    // A damaged stretch is skipped, but a file of noise is not searched
    // through for ever.
    mpg123_param(h, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
    ok = mpg123_replace_reader_handle(h, readStream, seekStream, nullptr) == MPG123_OK &&
         mpg123_open_handle(h, f) == MPG123_OK;
  }
  int channels = 0, encoding = 0;
  // The exact length needs every frame header; reading them is quick beside decoding.
  ok = ok && mpg123_scan(h) == MPG123_OK && mpg123_getformat(h, &s->rate, &channels, &encoding) == MPG123_OK &&
       s->rate > 0 && encoding == MPG123_ENC_FLOAT_32;
  const off_t total = ok ? mpg123_length(h) : -1;
  if (total <= 0 || mpg123_seek(h, 0, SEEK_SET) != 0) {
    // Detaches the stream without closing it: it stays the caller's.
    mpg123_delete(h);
    std::free(s);
    return nullptr;
  }
  s->handle = h;
  s->stream = f;
  *rate = static_cast<int>(s->rate);
  *length = total;
  return s;
}

int64_t mp3Tell(void* state) { return mpg123_tell(static_cast<Mp3State*>(state)->handle); }

bool mp3Seek(void* state, int64_t frame) {
  return mpg123_seek(static_cast<Mp3State*>(state)->handle, static_cast<off_t>(frame), SEEK_SET) ==
         static_cast<off_t>(frame);
}

long mp3Read(void* state, float* stereo, int maxFrames) {
  Mp3State* s = static_cast<Mp3State*>(state);
  size_t bytes = 0;
  const int result = mpg123_read(s->handle, stereo, sizeof(float) * 2 * static_cast<size_t>(maxFrames), &bytes);
  const long frames = static_cast<long>(bytes / (2 * sizeof(float)));
  if (result == MPG123_NEW_FORMAT) {
    // Frames at another rate would play at the wrong pitch: the track ends there.
    long rate = 0;
    int channels = 0, encoding = 0;
    mpg123_getformat(s->handle, &rate, &channels, &encoding);
    if (rate != s->rate || encoding != MPG123_ENC_FLOAT_32) return frames;
    return frames > 0 ? frames : mp3Read(state, stereo, maxFrames);
  }
  if (result == MPG123_OK || result == MPG123_DONE) return frames;
  return frames > 0 ? frames : -1;
}

// Whether `h` is a valid MPEG audio frame header; its frame's length in bytes.
size_t frameLength(const unsigned char* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const int version = (h[1] >> 3) & 3;  // 0: 2.5, 2: 2, 3: 1
  const int layer = (h[1] >> 1) & 3;    // 1: III, 2: II, 3: I
  const int bitrateIndex = h[2] >> 4, rateIndex = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1;
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  static const int bitrates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                          {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                         {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int layerRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int rate = layerRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int kbps = bitrates[mpeg1 ? 0 : 1][3 - layer][bitrateIndex];
  if (layer == 3) return static_cast<size_t>((12 * kbps * 1000 / rate + padding) * 4);
  const int perFrame = layer == 1 && !mpeg1 ? 72 : 144;
  return static_cast<size_t>(perFrame * kbps * 1000 / rate + padding);
}

// Without a tag in front, two frame headers in a row: one alone is too
// easily found by chance.
bool mp3Sniff(const unsigned char* head, size_t size) {
  if (size < 4) return false;
  const size_t first = frameLength(head);
  if (first == 0) return false;
  if (first + 4 > size) return true;
  return frameLength(head + first) != 0;
}

}  // namespace

const AudioCodec audioMp3Codec = {"MP3", mp3Sniff, mp3Open, mp3Close, mp3Tell, mp3Seek, mp3Read, nullptr, nullptr};
