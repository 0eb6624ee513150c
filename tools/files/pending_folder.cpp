/*
 * Builds a folder of outputs under a temporary name beside the final one and renames it into place
 * only when finished. pendingFolderCreate accepts a final path that is absent or an empty folder,
 * picks the permission bits, makes the temporary folder with mkdtemp and claims and marks it. The
 * caller writes into tempPath and then calls either pendingFolderCommit, which flushes, sets the
 * mode and renames, or pendingFolderDiscard, which deletes the entries and the folder. Both clear
 * tempPath and close the lock, so a later discard returns at once.
 */
#include "pending_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pending_claim.h"

namespace {

// Always returns false, so callers can return its result directly.
bool failWith(char* error, size_t errorSize, const char* path, const char* reason) {
  snprintf(error, errorSize, "cannot write frames to '%s': %s", path, reason);
  return false;
}

// 1 empty, 0 holds something, -1 cannot be read (errno set).
int isEmpty(const char* path) {
  DIR* dir = opendir(path);
  if (!dir) return -1;
  int empty = 1;
  // Stops at the first entry other than "." and "..", so a full folder is not read through.
  while (const dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
      empty = 0;
      break;
    }
  }
  closedir(dir);
  return empty;
}

// The rename of `path` is on disk once its parent folder is.
void syncParentOf(const char* path) {
  char parent[PATH_MAX];
  const char* slash = strrchr(path, '/');
  // For example "out/frames" gives "out", "frames" gives "." and "/frames" gives "/".
  if (!slash)
    snprintf(parent, sizeof parent, ".");
  else if (slash == path)
    snprintf(parent, sizeof parent, "/");
  else
    snprintf(parent, sizeof parent, "%.*s", static_cast<int>(slash - path), path);
  const int fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

const char* notEmpty = "it is not empty; give a new or an empty folder, so that runs never mix";

void letGo(PendingFolder* folder) {
  if (folder->lock >= 0) close(folder->lock);
  folder->lock = -1;
}

}  // namespace

bool pendingFolderCreate(PendingFolder* folder, const char* finalPath, char* error, size_t errorSize) {
  folder->tempPath[0] = 0;
  folder->lock = -1;
  const size_t length = strlen(finalPath);
  if (length == 0) return failWith(error, errorSize, finalPath, "no folder name given");
  if (length >= sizeof folder->finalPath) return failWith(error, errorSize, finalPath, strerror(ENAMETOOLONG));
  memcpy(folder->finalPath, finalPath, length + 1);
  // Trailing slashes would make the temporary folder a child of the final one.
  for (size_t n = length; n > 1 && folder->finalPath[n - 1] == '/'; --n) folder->finalPath[n - 1] = 0;

  // The umask can only be read by setting it, so it is set to 0 and put back at once; a mask of
  // 022 gives mode 0755.
  const mode_t mask = umask(0);
  umask(mask);
  folder->mode = static_cast<int>(0777 & ~mask);
  struct stat info;
  if (stat(folder->finalPath, &info) == 0) {
    if (!S_ISDIR(info.st_mode)) return failWith(error, errorSize, finalPath, "not a folder");
    const int empty = isEmpty(folder->finalPath);
    if (empty < 0) return failWith(error, errorSize, finalPath, strerror(errno));
    if (!empty) return failWith(error, errorSize, finalPath, notEmpty);
    // An empty folder reached through a link is replaced where it really is.
    char resolved[PATH_MAX];
    // When realpath fails the path stays as given.
    if (realpath(folder->finalPath, resolved)) snprintf(folder->finalPath, sizeof folder->finalPath, "%s", resolved);
    // An existing empty folder passes its own bits, setgid and sticky included, to the one that
    // replaces it.
    folder->mode = static_cast<int>(info.st_mode & 07777);
  } else if (errno != ENOENT) {
    return failWith(error, errorSize, finalPath, strerror(errno));
  }

  // Room for a frame's name inside it too.
  if (!pendingTemplate(folder->tempPath, sizeof folder->tempPath - 16, folder->finalPath))
    return failWith(error, errorSize, finalPath, strerror(ENAMETOOLONG));
  pendingClearStale(folder->finalPath);
  if (!mkdtemp(folder->tempPath)) {
    // Emptied so that a later discard does not remove a folder this call never made.
    folder->tempPath[0] = 0;
    return failWith(error, errorSize, finalPath, strerror(errno));
  }
  // A failed claim leaves lock at -1 and the folder unmarked, yet creation still succeeds.
  folder->lock = pendingClaim(folder->tempPath);
  if (folder->lock >= 0) pendingMark(folder->tempPath);
  return true;
}

bool pendingFolderCommit(PendingFolder* folder, char* error, size_t errorSize) {
  const char* reason = nullptr;
  const int fd = open(folder->tempPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // One call flushes every frame written into it (and its entries).
  if (fd < 0 || syncfs(fd) != 0 || fchmod(fd, static_cast<mode_t>(folder->mode)) != 0) reason = strerror(errno);
  if (fd >= 0) close(fd);
  // rename replaces an empty folder and fails on one that another run filled
  // in the meantime.
  if (!reason && rename(folder->tempPath, folder->finalPath) != 0)
    reason = errno == ENOTEMPTY || errno == EEXIST ? notEmpty : strerror(errno);
  if (reason) {
    // Copied before the discard runs, since the text from strerror may be overwritten by later
    // library calls.
    char kept[256];
    snprintf(kept, sizeof kept, "%s", reason);
    pendingFolderDiscard(folder);
    return failWith(error, errorSize, folder->finalPath, kept);
  }
  // tempPath still holds the old name here, so the mark is removed before the name is cleared.
  pendingUnmark(folder->tempPath);
  folder->tempPath[0] = 0;
  letGo(folder);
  // Makes the rename itself durable by flushing the parent's directory entry.
  syncParentOf(folder->finalPath);
  return true;
}

void pendingFolderDiscard(PendingFolder* folder) {
  // Returns at once after a commit or an earlier discard.
  if (!folder->tempPath[0]) return;
  if (DIR* dir = opendir(folder->tempPath)) {
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) unlinkat(fd, entry->d_name, 0);
    closedir(dir);
  }
  rmdir(folder->tempPath);
  pendingUnmark(folder->tempPath);
  folder->tempPath[0] = 0;
  letGo(folder);
}
