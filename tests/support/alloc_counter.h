// Counts every heap call of the process, by standing in for glibc's malloc
// family and for C++'s operator new. Linking this library replaces both, so it
// must stay out of sanitizer builds, whose runtime owns malloc itself.
//
// Counting is off until alloc_counter_start(); the counts are plain totals
// since the last alloc_counter_reset(). Calls from any thread are counted
// (audio and capture threads allocate behind the test's back).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void alloc_counter_start(void);
void alloc_counter_stop(void);
void alloc_counter_reset(void);

// malloc, calloc, realloc, memalign, aligned_alloc, posix_memalign, including
// the C library's own calls to them (strdup, printf buffers, ...).
long alloc_counter_mallocs(void);
// Every form of operator new and new[]; these do not reach the malloc count.
long alloc_counter_news(void);
// Both together: every allocation of any kind.
long alloc_counter_total(void);

#ifdef __cplusplus
}
#endif
