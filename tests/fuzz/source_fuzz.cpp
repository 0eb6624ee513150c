// libFuzzer target for the music as every backend hears it: the decoder and
// the conversion to the show's rate behind it (audio_source.h). Any bytes must
// be refused at open or give a source whose length, reads, seeks and loop keep
// their promises at each of the rates the show and its tools ask for.
#include <cstdint>
#include <cstdlib>

#include "audio_decoder.h"
#include "audio_source.h"
#include "fuzz_support.h"

namespace {

constexpr int blockFrames = fuzzBlockFrames;

int64_t readFrames(AudioSource* s, int64_t frames, bool loop) {
  return fuzzReadFrames([&](float* into, int want) { return audioSourceRead(s, into, want, loop); }, frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the show's rate: the desktop's, the page's usual
  // one, or the file's own (no conversion).
  const int rates[] = {44100, 48000, 0};
  const int asked = rates[data[0] % 3];
  const char* path = fuzzMemoryFile(data + 1, size - 1);
  int rate = asked;
  if (rate == 0) {
    AudioDecoder* probe = audioDecoderOpen(path);
    if (!probe) return 0;
    rate = audioDecoderRate(probe);
    audioDecoderClose(probe);
  }
  AudioSource* s = audioSourceOpen(path, rate);
  if (!s) return 0;
  const int64_t length = audioSourceLength(s);
  if (length <= 0 || audioSourceFiles(s) != 1 || !(audioSourceSeconds(s) > 0)) abort();
  const int64_t span = length < 4 * blockFrames ? length : 4 * blockFrames;
  if (readFrames(s, span, false) > length) abort();
  const int64_t targets[] = {length, length / 2, length - 1, 0};
  for (const int64_t target : targets)
    if (audioSourceSeek(s, target)) readFrames(s, blockFrames, false);
  if (audioSourceSeek(s, length > blockFrames ? length - blockFrames / 2 : 0)) readFrames(s, 3 * blockFrames, true);
  audioSourceClose(s);
  return 0;
}
