/*
 * Runs a child program fed through a pipe on its standard input. Its standard output is discarded
 * and its standard error goes to an unlinked temporary file, so its last words can be quoted when
 * it fails. child_start spawns it, child_write pushes bytes until all are taken, child_finish
 * closes the pipe and waits for the exit, and child_kill ends it by force; the last two always
 * leave the pipe and log closed.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

// The end of what the child wrote to its standard error, on one line.
void logTail(int log, char* out, size_t outSize) {
  out[0] = 0;
  if (log < 0 || outSize < 2) return;
  const off_t end = lseek(log, 0, SEEK_END);
  if (end <= 0) return;
  // At most 400 bytes, and one fewer than out holds, to leave room for the terminator: a 1000-byte
  // log read into 401 gives its bytes 600 to 999.
  const size_t want = outSize - 1 < 400 ? outSize - 1 : 400;
  const off_t start = end > static_cast<off_t>(want) ? end - static_cast<off_t>(want) : 0;
  const ssize_t got = pread(log, out, static_cast<size_t>(end - start), start);
  if (got <= 0) return;
  size_t n = static_cast<size_t>(got);
  while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' ')) --n;
  out[n] = 0;
  for (size_t i = 0; i < n; ++i)
    if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

void closeInput(ChildProcess* child) {
  if (child->input >= 0) close(child->input);
  child->input = -1;
}

void closeLog(ChildProcess* child) {
  if (child->log >= 0) close(child->log);
  child->log = -1;
}

// Why the child ended, with its last words when it left any.
void describeEnd(const ChildProcess* child, int status, char* error, size_t errorSize) {
  char tail[401];
  logTail(child->log, tail, sizeof tail);
  char how[64];
  if (WIFEXITED(status))
    snprintf(how, sizeof how, "exited with status %d", WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    snprintf(how, sizeof how, "was killed by signal %d", WTERMSIG(status));
  else
    snprintf(how, sizeof how, "ended");
  if (tail[0])
    snprintf(error, errorSize, "%s: %s", how, tail);
  else
    snprintf(error, errorSize, "%s", how);
}

}  // namespace

bool child_start(ChildProcess* child, const char* program, char* const argv[], char* error,
                 size_t errorSize) {
  // Reset first, so that a failed start leaves nothing for child_kill or child_finish to close or
  // wait on.
  child->pid = 0;
  child->input = -1;
  child->log = -1;

  // A write to a child that has gone must come back as EPIPE, not end us.
  signal(SIGPIPE, SIG_IGN);

  // The log is unlinked at once and lives only through the open descriptors. When it cannot be
  // made, the child's standard error stays wherever ours points.
  char logName[] = "/tmp/nani-capture-log-XXXXXX";
  child->log = mkostemp(logName, O_CLOEXEC);
  if (child->log >= 0) unlink(logName);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    snprintf(error, errorSize, "cannot make a pipe: %s", strerror(errno));
    closeLog(child);
    return false;
  }

  // A frame is 3 MB: a pipe of 1 MB instead of 64 KB takes a frame in three
  // writes rather than fifty, and saves both sides most of their wake-ups.
  fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the new descriptor, so the read end survives the exec as the
  // child's fd 0 while the pipe's own ends do not.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (child->log >= 0) posix_spawn_file_actions_adddup2(&actions, child->log, 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // SIGPIPE, SIGINT and SIGTERM return to their default actions in the child, undoing the SIGPIPE
  // ignore above, and its mask starts empty. Its own process group keeps a terminal Ctrl-C from
  // reaching it directly.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Closing our copy of the read end lets the child see end of input once the write end closes.
  close(pipeEnds[0]);
  if (failed != 0) {
    snprintf(error, errorSize, "cannot start %s: %s", program, strerror(failed));
    close(pipeEnds[1]);
    closeLog(child);
    return false;
  }
  child->pid = pid;
  child->input = pipeEnds[1];
  return true;
}

bool child_write(ChildProcess* child, const void* data, size_t size,
                 const volatile sig_atomic_t* stop, char* error, size_t errorSize) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (stop && *stop) {
      snprintf(error, errorSize, "interrupted");
      return false;
    }
    const ssize_t n = write(child->input, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) {
        // The child closed its input: it has ended or is about to; say why.
        closeInput(child);
        int status = 0;
        while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
        child->pid = 0;
        char how[512];
        describeEnd(child, status, how, sizeof how);
        snprintf(error, errorSize, "stopped reading frames and %s", how);
        closeLog(child);
        return false;
      }
      snprintf(error, errorSize, "cannot write to it: %s", strerror(errno));
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool child_finish(ChildProcess* child, const volatile sig_atomic_t* stop, char* error,
                  size_t errorSize) {
  closeInput(child);
  if (child->pid <= 0) {
    snprintf(error, errorSize, "is not running");
    closeLog(child);
    return false;
  }
  int status = 0;
  // Each interrupted wait checks the stop flag, so a signal that sets it kills the child instead
  // of waiting for it to finish.
  while (waitpid(child->pid, &status, 0) < 0) {
    if (errno != EINTR) {
      snprintf(error, errorSize, "cannot be waited for: %s", strerror(errno));
      child_kill(child);
      return false;
    }
    if (stop && *stop) {
      snprintf(error, errorSize, "interrupted");
      child_kill(child);
      return false;
    }
  }
  child->pid = 0;
  // Only a normal exit with status 0 counts; a signal or any other status is a failure described
  // from the log.
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) describeEnd(child, status, error, errorSize);
  closeLog(child);
  return ok;
}

void child_kill(ChildProcess* child) {
  closeInput(child);
  if (child->pid > 0) {
    kill(child->pid, SIGKILL);
    while (waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child->pid = 0;
  closeLog(child);
}
