#include "pending_claim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr time_t quietSeconds = 60;
constexpr char prefix[] = ".nani-unfinished-";
constexpr size_t prefixLength = sizeof prefix - 1;
constexpr char markEnding[] = ".mark";
constexpr size_t markEndingLength = sizeof markEnding - 1;
// The first line of every mark; the second gives device and inode.
constexpr char markHeader[] = "nani: unfinished output, removed by the next run once its writer is gone\n";

bool isRandomPart(const char* c, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (!((c[i] >= 'a' && c[i] <= 'z') || (c[i] >= 'A' && c[i] <= 'Z') || (c[i] >= '0' && c[i] <= '9'))) return false;
  return true;
}

// ".nani-unfinished-" + six characters + ".mark".
bool isMarkName(const char* name) {
  return strlen(name) == prefixLength + 6 + markEndingLength && strncmp(name, prefix, prefixLength) == 0 &&
         isRandomPart(name + prefixLength, 6) && strcmp(name + prefixLength + 6, markEnding) == 0;
}

void markText(char* out, size_t size, const struct stat& info) {
  snprintf(out, size, "%s%llu %llu\n", markHeader, static_cast<unsigned long long>(info.st_dev),
           static_cast<unsigned long long>(info.st_ino));
}

bool quiet(const struct stat& info, time_t now) { return now - info.st_mtime >= quietSeconds; }

// The file `mark` (in `parent`) when it is a mark of this user's, a minute
// old; its text in `text`.
bool readMark(int parent, const char* mark, time_t now, char* text, size_t size) {
  const int fd = openat(parent, mark, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && quiet(info, now) &&
            info.st_size > 0 && static_cast<size_t>(info.st_size) < size;
  if (ok) {
    const ssize_t n = pread(fd, text, size - 1, 0);
    ok = n == info.st_size;
    text[ok ? n : 0] = 0;
  }
  close(fd);
  return ok && strncmp(text, markHeader, sizeof markHeader - 1) == 0;
}

void removeFolderOfFiles(int parent, const char* name) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  if (DIR* dir = fdopendir(fd)) {
    while (const dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        unlinkat(dirfd(dir), entry->d_name, 0);  // a folder inside stays, and so does this one then
    closedir(dir);
  } else {
    close(fd);
  }
  unlinkat(parent, name, AT_REMOVEDIR);
}

// The temporary a mark stands beside, when it is stale and is the very file
// the mark names; removed with the mark. A mark alone is removed alone.
void clearMarked(int parent, const char* mark, time_t now) {
  char text[256];
  if (!readMark(parent, mark, now, text, sizeof text)) return;
  char temp[NAME_MAX + 1];
  snprintf(temp, sizeof temp, "%.*s", static_cast<int>(strlen(mark) - markEndingLength), mark);
  const int fd = openat(parent, temp, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) unlinkat(parent, mark, 0);
    return;
  }
  struct stat info;
  char expected[256];
  // Holding the lock while removing keeps a second cleaner from racing us.
  bool stale = fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) && info.st_uid == geteuid() &&
               flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (stale) {
    markText(expected, sizeof expected, info);
    stale = strcmp(text, expected) == 0;
  }
  if (stale) {
    if (S_ISDIR(info.st_mode))
      removeFolderOfFiles(parent, temp);
    else
      unlinkat(parent, temp, 0);
    unlinkat(parent, mark, 0);
  }
  close(fd);
}

}  // namespace

bool pendingTemplate(char* out, size_t size, const char* finalPath) {
  const char* slash = strrchr(finalPath, '/');
  const int folderLength = slash ? static_cast<int>(slash - finalPath + 1) : 0;
  // Room for the mark's ending too, so a temporary always has its mark.
  const int written = snprintf(out, size, "%.*s%sXXXXXX", folderLength, finalPath, prefix);
  if (written < 0 || static_cast<size_t>(written) + markEndingLength >= size) {
    if (size) out[0] = 0;
    return false;
  }
  return true;
}

bool pendingMarkPath(char* out, size_t size, const char* tempPath) {
  const int written = snprintf(out, size, "%s%s", tempPath, markEnding);
  return written >= 0 && static_cast<size_t>(written) < size;
}

int pendingClaim(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool pendingMark(const char* tempPath) {
  char mark[PATH_MAX];
  struct stat info;
  if (!pendingMarkPath(mark, sizeof mark, tempPath) || lstat(tempPath, &info) != 0) return false;
  char text[256];
  markText(text, sizeof text, info);
  // A mark left where this run's free name now is belonged to a run that
  // ended after moving its output away: nothing of it is left to guard.
  int fd = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST && unlink(mark) == 0)
    fd = open(mark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const size_t length = strlen(text);
  const bool ok = write(fd, text, length) == static_cast<ssize_t>(length);
  close(fd);
  if (!ok) unlink(mark);
  return ok;
}

void pendingUnmark(const char* tempPath) {
  char mark[PATH_MAX];
  if (pendingMarkPath(mark, sizeof mark, tempPath)) unlink(mark);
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
  while (const dirent* entry = readdir(dir))
    if (isMarkName(entry->d_name)) clearMarked(parent, entry->d_name, now);
  closedir(dir);
}
