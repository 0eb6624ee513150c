#include "pending_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr time_t quietSeconds = 60;

// ".nani-" and the six characters mkstemp and mkdtemp put in.
bool isOurTemporaryName(const char* name) {
  if (strncmp(name, ".nani-", 6) != 0 || strlen(name) != 12) return false;
  for (const char* c = name + 6; *c; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
  return true;
}

void removeFolderOfFiles(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = fdopendir(fd)) {
    while (const dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        unlinkat(dirfd(dir), entry->d_name, 0);
    closedir(dir);
  } else {
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

int pendingClaim(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void pendingClearStale(const char* finalPath) {
  char folder[PATH_MAX];
  const char* slash = strrchr(finalPath, '/');
  if (!slash)
    snprintf(folder, sizeof folder, ".");
  else
    snprintf(folder, sizeof folder, "%.*s", slash == finalPath ? 1 : static_cast<int>(slash - finalPath), finalPath);
  DIR* dir = opendir(folder);
  if (!dir) return;
  const int parent = dirfd(dir);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!isOurTemporaryName(entry->d_name)) continue;
    const int fd = openat(parent, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat info;
    // Holding the lock while removing keeps a second cleaner from racing us.
    const bool stale = fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) &&
                       info.st_uid == geteuid() && now - info.st_mtime >= quietSeconds &&
                       flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
      if (S_ISDIR(info.st_mode))
        removeFolderOfFiles(parent, entry->d_name);
      else
        unlinkat(parent, entry->d_name, 0);
    }
    close(fd);
  }
  closedir(dir);
}
