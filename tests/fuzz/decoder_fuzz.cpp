// libFuzzer target for the music decoder every backend shares: any bytes must
// either be refused at open or give a track that reads, loops and seeks the
// way the backends drive it, without fault and within bounded work.
//
// The decoder opens a path, so the bytes go into an in-memory file reached
// through /proc/self/fd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio_decoder.h"

namespace {

constexpr int kBlock = 1024;
float buffer[2 * kBlock];

int memoryFile() {
  static const int fd = memfd_create("nani-decoder-fuzz", MFD_CLOEXEC);
  if (fd < 0) abort();
  return fd;
}

void fill(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0) abort();
  size_t at = 0;
  while (at < size) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    if (n <= 0) abort();
    at += static_cast<size_t>(n);
  }
}

// Reads up to `frames` frames in blocks; every sample must be a number the
// output can take, and the count must keep its promise.
int64_t readFrames(AudioDecoder* d, int64_t frames, bool loop) {
  int64_t done = 0;
  while (done < frames) {
    const int want = frames - done < kBlock ? static_cast<int>(frames - done) : kBlock;
    const int got = audio_decoder_read(d, buffer, want, loop);
    if (got < 0 || got > want) abort();
    for (int i = 0; i < 2 * got; ++i)
      if (buffer[i] != buffer[i]) abort();  // NaN reaching the spectrum or the output
    done += got;
    if (got < want) break;
  }
  return done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memoryFile();
  fill(fd, data, size);
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  AudioDecoder* d = audio_decoder_open(path);
  if (!d) return 0;

  const int rate = audio_decoder_rate(d);
  const int64_t length = audio_decoder_length(d);
  if (rate <= 0 || length <= 0) abort();
  // Not always 0: libvorbisfile starts a chained file whose first link fits
  // in one page at the second link.
  const int64_t start = audio_decoder_tell(d);
  if (start < -1 || start > length) abort();

  // Bounded work per input: a long track is sampled, not played through.
  const int64_t span = length < 4 * kBlock ? length : 4 * kBlock;

  // Playing once (track-check, the show without loop).
  const int64_t played = readFrames(d, span, false);
  if (played > length) abort();

  // Capture and looping seek: the end, the middle, back to the start.
  const int64_t targets[] = {length, length / 2, length - 1, 0};
  for (const int64_t target : targets) {
    if (!audio_decoder_seek(d, target)) continue;
    readFrames(d, kBlock, false);
  }

  // Looping from near the end runs over into the start.
  if (audio_decoder_seek(d, length > kBlock ? length - kBlock / 2 : 0)) readFrames(d, 3 * kBlock, true);
  audio_decoder_close(d);
  return 0;
}
