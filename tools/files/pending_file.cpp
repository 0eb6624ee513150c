#include "pending_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file_checks.h"
#include "pending_claim.h"

namespace {

// Temporary names still on disk, for the signal handler: a copy of each, so
// that the handler never follows a pointer into a file record that is gone.
// The mark beside each is removed with it.
constexpr int slots = 8;
char registered[slots][PATH_MAX];
char registeredMark[slots][PATH_MAX];
volatile sig_atomic_t slotUsed[slots];

void remember(const char* path) {
  for (int i = 0; i < slots; ++i) {
    if (slotUsed[i]) continue;
    memcpy(registered[i], path, strlen(path) + 1);
    if (!pendingMarkPath(registeredMark[i], sizeof registeredMark[i], path)) registeredMark[i][0] = 0;
    slotUsed[i] = 1;
    return;
  }
}

void forget(const char* path) {
  for (int i = 0; i < slots; ++i)
    if (slotUsed[i] && strcmp(registered[i], path) == 0) slotUsed[i] = 0;
}

// The signals that take the temporaries away with them.
constexpr int cleanUpSignals[] = {SIGINT, SIGTERM, SIGHUP};

void heldSignals(sigset_t* set) {
  sigemptyset(set);
  for (int s : cleanUpSignals) sigaddset(set, s);
}

void removeAndDie(int signal) {
  for (int i = 0; i < slots; ++i)
    if (slotUsed[i]) {
      unlink(registered[i]);
      if (registeredMark[i][0]) unlink(registeredMark[i]);
    }
  ::signal(signal, SIG_DFL);
  raise(signal);
}

bool failWith(char* error, size_t errorSize, const char* path, const char* reason) {
  snprintf(error, errorSize, "cannot write '%s': %s", path, reason);
  return false;
}

// Makes sure a rename or a new name in `path`'s folder is on disk too.
void syncFolderOf(const char* path) {
  char folder[PATH_MAX];
  const char* slash = strrchr(path, '/');
  if (!slash) {
    snprintf(folder, sizeof folder, ".");
  } else {
    const int length = slash == path ? 1 : static_cast<int>(slash - path);
    snprintf(folder, sizeof folder, "%.*s", length, path);
  }
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// rename, or with pendingKeepExisting a rename that fails when the name is
// taken (EEXIST) rather than replacing what another run put there.
int moveIntoPlace(const char* from, const char* to, bool keepExisting) {
  if (!keepExisting) return rename(from, to);
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without RENAME_NOREPLACE: a hard link fails on a taken name.
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

void letGo(PendingFile* file) {
  if (file->lock >= 0) close(file->lock);
  file->lock = -1;
}

}  // namespace

bool pendingCreate(PendingFile* file, const char* finalPath, int flags, char* error, size_t errorSize) {
  file->fd = -1;
  file->lock = -1;
  file->tempPath[0] = 0;
  file->finalPath[0] = 0;
  file->flags = flags;
  const size_t length = strlen(finalPath);
  if (length == 0) return failWith(error, errorSize, finalPath, "no file name given");
  if (length >= sizeof file->finalPath) return failWith(error, errorSize, finalPath, strerror(ENAMETOOLONG));
  memcpy(file->finalPath, finalPath, length + 1);

  // A symbolic link is followed: the file it names is the one replaced, and
  // the link stays a link.
  struct stat info;
  if (lstat(finalPath, &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(finalPath, resolved)) snprintf(file->finalPath, sizeof file->finalPath, "%s", resolved);
  }
  const mode_t mask = umask(0);
  umask(mask);
  file->mode = static_cast<int>(0666 & ~mask);
  if (stat(file->finalPath, &info) == 0) {
    if (S_ISDIR(info.st_mode)) return failWith(error, errorSize, finalPath, "it is a folder");
    if (!S_ISREG(info.st_mode)) {
      char reason[128];
      if (!(flags & pendingStreamable)) {
        snprintf(reason, sizeof reason, "it is %s; this output has to be a regular file", fileKind(info.st_mode));
        return failWith(error, errorSize, finalPath, reason);
      }
      // Blocks on a FIFO until something reads it, as a shell redirection does.
      file->fd = open(file->finalPath, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (file->fd < 0) return failWith(error, errorSize, finalPath, strerror(errno));
      return true;
    }
    if (flags & pendingKeepExisting)
      return failWith(error, errorSize, finalPath, "it already exists; not overwriting it");
    file->mode = static_cast<int>(info.st_mode & 07777);
  } else if (errno != ENOENT) {
    return failWith(error, errorSize, finalPath, strerror(errno));
  }

  // Same folder as the final name, so the closing rename never crosses file
  // systems and is atomic; a short name, so that any name that fits the
  // folder has a temporary name that fits too.
  if (!pendingTemplate(file->tempPath, sizeof file->tempPath, file->finalPath))
    return failWith(error, errorSize, finalPath, strerror(ENAMETOOLONG));
  pendingClearStale(file->finalPath);
  // A signal between the making of the file and its name reaching the
  // handler would leave it behind: it waits until the handler knows it.
  sigset_t held, before;
  heldSignals(&held);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  file->fd = mkostemp(file->tempPath, O_CLOEXEC);
  if (file->fd >= 0) remember(file->tempPath);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (file->fd < 0) {
    file->tempPath[0] = 0;
    return failWith(error, errorSize, finalPath, strerror(errno));
  }
  file->lock = pendingClaim(file->tempPath);
  // Only a held temporary gets its mark: the mark says a gone writer's
  // lock can be trusted.
  if (file->lock >= 0) pendingMark(file->tempPath);
  // mkostemp makes the file private; the finished file gets the permissions
  // of the file it replaces, or those of any new file of the user.
  fchmod(file->fd, static_cast<mode_t>(file->mode));
  return true;
}

bool pendingIsDirect(const PendingFile* file) { return file->fd >= 0 && !file->tempPath[0]; }

bool pendingWrite(PendingFile* file, const void* data, size_t size, char* error, size_t errorSize) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(file->fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failWith(error, errorSize, file->finalPath, strerror(errno));
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void pendingCloseFd(PendingFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
}

bool pendingCommit(PendingFile* file, char* error, size_t errorSize) {
  if (!file->tempPath[0]) {
    // Written straight into a FIFO or device: nothing to move.
    const int fd = file->fd;
    file->fd = -1;
    if (fd >= 0 && close(fd) != 0) return failWith(error, errorSize, file->finalPath, strerror(errno));
    return true;
  }
  // A writer that handed the file to another process closed it; open it again.
  if (file->fd < 0) file->fd = open(file->tempPath, O_RDONLY | O_CLOEXEC);
  struct stat info;
  const char* reason = nullptr;
  if (file->fd < 0 || fstat(file->fd, &info) != 0)
    reason = strerror(errno);
  else if (info.st_size == 0)
    reason = "nothing was written to it";
  else if (fsync(file->fd) != 0)
    reason = strerror(errno);
  if (!reason) {
    const int fd = file->fd;
    file->fd = -1;
    if (close(fd) != 0) reason = strerror(errno);
  }
  if (!reason && moveIntoPlace(file->tempPath, file->finalPath, file->flags & pendingKeepExisting) != 0)
    reason = errno == EEXIST ? "it already exists; not overwriting it" : strerror(errno);
  if (reason) {
    char kept[256];
    snprintf(kept, sizeof kept, "%s", reason);  // discarding may change errno's text
    pendingDiscard(file);
    return failWith(error, errorSize, file->finalPath, kept);
  }
  pendingUnmark(file->tempPath);
  forget(file->tempPath);
  file->tempPath[0] = 0;
  letGo(file);
  syncFolderOf(file->finalPath);
  return true;
}

void pendingDiscard(PendingFile* file) {
  pendingCloseFd(file);
  if (file->tempPath[0]) {
    unlink(file->tempPath);
    pendingUnmark(file->tempPath);
    forget(file->tempPath);
  }
  file->tempPath[0] = 0;
  letGo(file);
}

void pendingIgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

void pendingRemoveOnSignal() {
  pendingIgnoreFileSizeSignal();
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = removeAndDie;
  heldSignals(&action.sa_mask);
  for (int s : cleanUpSignals) sigaction(s, &action, nullptr);
}
