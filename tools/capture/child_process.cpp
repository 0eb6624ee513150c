#include "child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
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
  if (child->second >= 0) close(child->second);
  child->second = -1;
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

// In the forked child: hands errno to the parent through the pipe that a
// successful exec closes, and ends.
[[noreturn]] void childFail(int reasonPipe) {
  const int reason = errno;
  if (write(reasonPipe, &reason, sizeof reason) < 0) _exit(127);
  _exit(127);
}

}  // namespace

bool childStart(ChildProcess* child, const char* program, char* const argv[], char* error, size_t errorSize,
                bool secondInput) {
  child->pid = 0;
  child->input = -1;
  child->second = -1;
  child->log = -1;

  // A write to a child that has gone must come back as EPIPE, not end us.
  signal(SIGPIPE, SIG_IGN);

  char logName[] = "/tmp/nani-capture-log-XXXXXX";
  child->log = mkostemp(logName, O_CLOEXEC);
  if (child->log >= 0) unlink(logName);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    snprintf(error, errorSize, "cannot make a pipe: %s", strerror(errno));
    closeLog(child);
    return false;
  }

  // Tells a failed exec (its errno) from a started program (closed on exec).
  int exitPipe[2];
  if (pipe2(exitPipe, O_CLOEXEC) != 0) {
    snprintf(error, errorSize, "cannot make a pipe: %s", strerror(errno));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    closeLog(child);
    return false;
  }

  int secondEnds[2] = {-1, -1};
  if (secondInput && pipe2(secondEnds, O_CLOEXEC) != 0) {
    snprintf(error, errorSize, "cannot make a pipe: %s", strerror(errno));
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(exitPipe[0]);
    close(exitPipe[1]);
    closeLog(child);
    return false;
  }

  // A frame is 3 MB: a pipe of 1 MB instead of 64 KB takes a frame in three
  // writes rather than fifty, and saves both sides most of their wake-ups.
  fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20);

  // fork rather than posix_spawn: only a child of our own can ask to die
  // with us (PR_SET_PDEATHSIG), so that a `kill -9` of this process does not
  // leave the encoder finishing a file nobody will keep. Between fork and exec
  // the child makes async-signal-safe calls only.
  const pid_t parent = getpid();
  const int logFd = child->log;
  const int readEnd = pipeEnds[0];
  const int secondRead = secondEnds[0];
  const pid_t pid = fork();
  if (pid == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) childFail(exitPipe[1]);
    if (getppid() != parent) _exit(127);  // gone already: nobody to write for
    setpgid(0, 0);
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    const int resetSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP};
    for (int s : resetSignals) sigaction(s, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(readEnd, 0) < 0) childFail(exitPipe[1]);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull < 0 || dup2(devNull, 1) < 0) childFail(exitPipe[1]);
    if (logFd >= 0 && dup2(logFd, 2) < 0) childFail(exitPipe[1]);
    // dup2 onto itself would keep close-on-exec set.
    if (secondRead == 3 && fcntl(3, F_SETFD, 0) != 0) childFail(exitPipe[1]);
    if (secondRead >= 0 && secondRead != 3 && dup2(secondRead, 3) < 0) childFail(exitPipe[1]);
    execvp(program, argv);
    childFail(exitPipe[1]);
  }
  int failed = pid < 0 ? errno : 0;
  close(exitPipe[1]);
  if (pid > 0) {
    // The exec closed the pipe (success) or the child wrote why it failed.
    int reason = 0;
    ssize_t got;
    while ((got = read(exitPipe[0], &reason, sizeof reason)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof reason)) {
      failed = reason;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  close(exitPipe[0]);
  close(pipeEnds[0]);
  if (secondRead >= 0) close(secondRead);
  if (failed != 0) {
    snprintf(error, errorSize, "cannot start %s: %s", program, strerror(failed));
    close(pipeEnds[1]);
    if (secondEnds[1] >= 0) close(secondEnds[1]);
    closeLog(child);
    return false;
  }
  child->pid = pid;
  child->input = pipeEnds[1];
  child->second = secondEnds[1];
  return true;
}

bool childWrite(ChildProcess* child, const void* data, size_t size, const volatile sig_atomic_t* stop, char* error,
                size_t errorSize) {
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

bool childFinish(ChildProcess* child, const volatile sig_atomic_t* stop, char* error, size_t errorSize) {
  closeInput(child);
  if (child->pid <= 0) {
    snprintf(error, errorSize, "is not running");
    closeLog(child);
    return false;
  }
  int status = 0;
  while (waitpid(child->pid, &status, 0) < 0) {
    if (errno != EINTR) {
      snprintf(error, errorSize, "cannot be waited for: %s", strerror(errno));
      childKill(child);
      return false;
    }
    if (stop && *stop) {
      snprintf(error, errorSize, "interrupted");
      childKill(child);
      return false;
    }
  }
  child->pid = 0;
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) describeEnd(child, status, error, errorSize);
  closeLog(child);
  return ok;
}

void childKill(ChildProcess* child) {
  closeInput(child);
  if (child->pid > 0) {
    kill(child->pid, SIGKILL);
    while (waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  child->pid = 0;
  closeLog(child);
}
