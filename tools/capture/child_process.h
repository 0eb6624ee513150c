// A helper program started with an argument vector (no shell), fed through a
// pipe on its standard input (and, when asked, a second one on its
// descriptor 3). Its standard error goes to an unnamed file, so
// that a failing helper can be explained with its own last words.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <cstddef>

struct ChildProcess {
  pid_t pid;   // 0 when none runs
  int input;   // write end of its standard input, -1 when closed
  int second;  // write end of its descriptor 3, -1 when closed or none
  int log;     // its standard error, -1 when none
};

// program is looked up on PATH unless it holds a '/'. The child runs in a
// process group of its own so that a Ctrl-C at the terminal reaches only us,
// and we decide how it ends; it is killed when we die (even by SIGKILL), so
// call this from the thread that lives as long as the child should.
bool childStart(ChildProcess* child, const char* program, char* const argv[], char* error, size_t errorSize,
                bool secondInput = false);
// Writes everything, waiting while the pipe is full. Fails when the child has
// gone (its standard input closed) or when *stop becomes set.
bool childWrite(ChildProcess* child, const void* data, size_t size, const volatile sig_atomic_t* stop, char* error,
                size_t errorSize);
// Closes its input (the second one too) and waits for it; true when it exited with status 0.
bool childFinish(ChildProcess* child, const volatile sig_atomic_t* stop, char* error, size_t errorSize);
// Stops it at once and reaps it. Safe to call on a child that is not running.
void childKill(ChildProcess* child);

// Full path of `name` found on PATH as an executable file, written to out;
// false when there is none.
bool captureFindExecutable(const char* name, char* out, int outSize);
