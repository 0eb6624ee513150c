// libFuzzer target for the music decoder every backend shares: any bytes must
// either be refused at open or give a track that reads, loops and seeks the
// way the backends drive it, without fault and within bounded work.

#include <cstdint>
#include <cstdlib>

#include "audio_decoder.h"
#include "fuzz_support.h"

namespace {

constexpr int decodeBlockFrames = fuzzBlockFrames;

// Every read also says its rate.
int64_t readFrames(AudioDecoder* d, int64_t frames, bool loop) {
  return fuzzReadFrames(
      [&](float* into, int want) {
        int rate = 0;
        const int got = audioDecoderRead(d, into, want, loop, &rate);
        if (rate <= 0) abort();
        return got;
      },
      frames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AudioDecoder* d = audioDecoderOpen(fuzzMemoryFile(data, size));
  if (!d) return 0;

  const int rate = audioDecoderRate(d);
  const int64_t length = audioDecoderLength(d);
  if (rate <= 0 || length <= 0) abort();
  // Not always 0: libvorbisfile starts a chained file whose first link fits
  // in one page at the second link.
  const int64_t start = audioDecoderTell(d);
  if (start < -1 || start > length) abort();
  // The links cover the track, one after the other.
  int64_t covered = 0;
  for (int i = 0; i < audioDecoderLinkCount(d); ++i) {
    const AudioDecoderLink link = audioDecoderLink(d, i);
    if (link.rate <= 0 || link.start != covered || link.length < 0) abort();
    covered += link.length;
  }
  if (covered != length) abort();

  // Bounded work per input: a long track is sampled, not played through.
  const int64_t span = length < 4 * decodeBlockFrames ? length : 4 * decodeBlockFrames;

  // Playing once (track-check, the show without loop).
  const int64_t played = readFrames(d, span, false);
  if (played > length) abort();

  // Capture and looping seek: the end, the middle, back to the start.
  const int64_t targets[] = {length, length / 2, length - 1, 0};
  for (const int64_t target : targets) {
    if (!audioDecoderSeek(d, target)) continue;
    readFrames(d, decodeBlockFrames, false);
  }

  // Looping from near the end runs over into the start.
  if (audioDecoderSeek(d, length > decodeBlockFrames ? length - decodeBlockFrames / 2 : 0))
    readFrames(d, 3 * decodeBlockFrames, true);
  audioDecoderClose(d);
  return 0;
}
