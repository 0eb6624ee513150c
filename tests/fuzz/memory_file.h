// The decoders open a path, so a fuzzer's bytes go into an in-memory file
// reached through /proc/self/fd.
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
