// The frame loop allocates nothing: every operator new and every malloc of the
// process is counted while the show runs on the recording platform, which
// itself never allocates.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver.h"
#include "effect/random.h"
#include "record.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

bool counting;
long newCalls;
long mallocCalls;

void* countedNew(size_t n) {
  if (counting) ++newCalls;
  void* p = __libc_malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

// glibc routes its own allocations through these names too, so C library
// internals (printf buffers, exception storage) are counted as well.
extern "C" void* malloc(size_t n) {
  if (counting) ++mallocCalls;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  if (counting) ++mallocCalls;
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  if (counting) ++mallocCalls;
  return __libc_realloc(p, n);
}
extern "C" void* memalign(size_t alignment, size_t n) {
  if (counting) ++mallocCalls;
  return __libc_memalign(alignment, n);
}
extern "C" void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
extern "C" int posix_memalign(void** out, size_t alignment, size_t n) {
  *out = memalign(alignment, n);
  return *out ? 0 : ENOMEM;
}
extern "C" void free(void* p) { __libc_free(p); }

void* operator new(size_t n) { return countedNew(n); }
void* operator new[](size_t n) { return countedNew(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (counting) ++newCalls;
  return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  if (counting) ++newCalls;
  return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a) {
  if (counting) ++newCalls;
  void* p = __libc_memalign(static_cast<size_t>(a), n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }

namespace {

constexpr int frames = 600;

void startCountingAfterFirstFrame(const uint32_t*, int, int, int frame) {
  if (frame == 0) counting = true;
}

// A run that goes through every per-frame path: the automatic advance, keys
// that step the mode up and down, an unknown key, failed fetches, a clock
// restart, and then the Escape exit.
RecordScript busyShow() {
  RecordScript s;
  s.commandCount = 2;
  s.commands[0] = 1002;  // loop
  s.commands[1] = IDOK;
  s.clockCount = 1;
  s.clock[0] = 1000;
  s.clockStep = 2000;
  s.spectrumCount = 6;
  const RecordSpectrum spectra[] = {{100.0f, 0.5f, false}, {0.5f, 0.5f, false}, {0, 0, true},
                                    {0.1f, 0.00005f, false}, {0, 0, true}, {0.02f, 0.3f, false}};
  for (int i = 0; i < 6; ++i) s.spectra[i] = spectra[i];
  const RecordKey keys[] = {{10, 85}, {10, 85}, {20, 73}, {21, 73}, {22, 73}, {30, 65},
                            {40, 85}, {frames - 1, 27}};
  s.keyCount = 8;
  for (int i = 0; i < 8; ++i) s.keys[i] = keys[i];
  s.onUnlock = startCountingAfterFirstFrame;
  return s;
}

int runCounted(const RecordScript& script, bool fromTheStart) {
  recordStart(script);
  setRandomState(randomStartState);
  memset(spectrumFrame, 0, sizeof spectrumFrame);
  newCalls = mallocCalls = 0;
  counting = fromTheStart;
  const int status = WinMain(nullptr, nullptr, nullptr, 0);
  counting = false;
  return status;
}

TEST(Allocation, TheCountersSeeAllocations) {
  counting = true;
  newCalls = mallocCalls = 0;
  static int* volatile kept;
  kept = new int(1);
  char* copy = strdup("x");  // allocated inside the C library
  counting = false;
  delete kept;
  free(copy);
  EXPECT_EQ(newCalls, 1);
  EXPECT_EQ(mallocCalls, 1);
}

TEST(Allocation, NoFrameAllocates) {
  EXPECT_EQ(runCounted(busyShow(), false), 0);
  EXPECT_EQ(recordFrames(), frames);
  EXPECT_FALSE(recordLogOverflowed());
  EXPECT_NE(strstr(recordLog(), "BASS_Free"), nullptr);
  int clockReads = 0;
  for (const char* p = recordLog(); (p = strstr(p, "timeGetTime=")); ++p) ++clockReads;
  EXPECT_EQ(clockReads, 1 + frames + 1);  // the start, every frame, one restart
  std::printf("allocations over %d frames and the Escape exit: %ld new, %ld malloc\n", frames - 1,
              newCalls, mallocCalls);
  EXPECT_EQ(newCalls, 0);
  EXPECT_EQ(mallocCalls, 0);
}

TEST(Allocation, NeitherDoesTheStartUp) {
  EXPECT_EQ(runCounted(busyShow(), true), 0);
  std::printf("allocations over the whole run: %ld new, %ld malloc\n", newCalls, mallocCalls);
  EXPECT_EQ(newCalls, 0);
  EXPECT_EQ(mallocCalls, 0);
}

}  // namespace
