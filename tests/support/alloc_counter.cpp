// The counter and the replaced allocator live in this one object file: a test
// that calls the counter's functions pulls the object out of the static
// library, and with it the replacements, which then stand in for glibc's and
// libstdc++'s own for the whole process.
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> mallocCalls{0};
std::atomic<long> newCalls{0};

void countMalloc() {
  if (counting.load(std::memory_order_relaxed)) mallocCalls.fetch_add(1, std::memory_order_relaxed);
}

void countNew() {
  if (counting.load(std::memory_order_relaxed)) newCalls.fetch_add(1, std::memory_order_relaxed);
}

// operator new goes straight to glibc, so one new is one count, not two.
void* newBlock(size_t n) { return __libc_malloc(n ? n : 1); }
void* newAligned(size_t n, std::align_val_t a) { return __libc_memalign(static_cast<size_t>(a), n ? n : 1); }

}  // namespace

extern "C" {

void alloc_counter_start(void) { counting.store(true); }
void alloc_counter_stop(void) { counting.store(false); }
void alloc_counter_reset(void) {
  mallocCalls.store(0);
  newCalls.store(0);
}
long alloc_counter_mallocs(void) { return mallocCalls.load(); }
long alloc_counter_news(void) { return newCalls.load(); }
long alloc_counter_total(void) { return mallocCalls.load() + newCalls.load(); }

// glibc routes its own allocations through these names too, so C library
// internals are counted as well.
void* malloc(size_t n) {
  countMalloc();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
  countMalloc();
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
  countMalloc();
  return __libc_realloc(p, n);
}
void* memalign(size_t align, size_t n) {
  countMalloc();
  return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
  countMalloc();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
  countMalloc();
  *out = __libc_memalign(align, n);
  return *out ? 0 : ENOMEM;
}
void free(void* p) { __libc_free(p); }

}  // extern "C"

void* operator new(size_t n) {
  countNew();
  void* p = newBlock(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  countNew();
  return newBlock(n);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  countNew();
  return newBlock(n);
}
void* operator new(size_t n, std::align_val_t a) {
  countNew();
  void* p = newAligned(n, a);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
