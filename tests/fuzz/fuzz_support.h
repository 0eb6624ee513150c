// What the music fuzz targets share: the decoders open a path, so a fuzzer's
// bytes go into an in-memory file reached through /proc/self/fd; and the
// reading the backends do, checked as it goes.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The path of a memory file holding exactly `data`; one file for the whole run.
inline const char* fuzzMemoryFile(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("nani-fuzz", MFD_CLOEXEC);
  static char path[64];
  if (fd < 0) abort();
  if (ftruncate(fd, 0) != 0) abort();
  size_t at = 0;
  while (at < size) {
    const ssize_t n = pwrite(fd, data + at, size - at, static_cast<off_t>(at));
    if (n <= 0) abort();
    at += static_cast<size_t>(n);
  }
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return path;
}

constexpr int fuzzBlockFrames = 1024;

// Reads up to `frames` frames in blocks through read(buffer, want), which
// returns the count; every sample must be a number the output can take, and
// the count must keep its promise.
template <typename Read>
int64_t fuzzReadFrames(Read read, int64_t frames) {
  static float buffer[2 * fuzzBlockFrames];
  int64_t done = 0;
  while (done < frames) {
    const int want = frames - done < fuzzBlockFrames ? static_cast<int>(frames - done) : fuzzBlockFrames;
    const int got = read(buffer, want);
    if (got < 0 || got > want) abort();
    for (int i = 0; i < 2 * got; ++i)
      if (buffer[i] != buffer[i]) abort();  // NaN reaching the spectrum or the output
    done += got;
    if (got < want) break;
  }
  return done;
}
