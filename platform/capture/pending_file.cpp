/*
 * Carries a PendingFile from its creation beside the final name through to commit or discard.
 * pending_create fills both paths and opens the temporary file, pending_commit closes and renames
 * it, and pending_discard closes and unlinks it. After either end tempPath is empty, so a second
 * discard does nothing.
 */
#include "pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool pending_create(PendingFile* file, const char* finalPath, char* error, size_t errorSize) {
  file->fd = -1;
  file->tempPath[0] = 0;
  const size_t length = strlen(finalPath);
  if (length == 0 || length >= sizeof file->finalPath) {
    snprintf(error, errorSize, "cannot write '%s': bad file name", finalPath);
    return false;
  }
  memcpy(file->finalPath, finalPath, length + 1);
  struct stat info;
  if (stat(finalPath, &info) == 0 && S_ISDIR(info.st_mode)) {
    snprintf(error, errorSize, "cannot write '%s': it is a folder", finalPath);
    return false;
  }

  // Same folder as the final name, so the closing rename never crosses file
  // systems and is atomic.
  const char* slash = strrchr(finalPath, '/');
  const int folderLength = slash ? static_cast<int>(slash - finalPath + 1) : 0;
  const char* base = slash ? slash + 1 : finalPath;
  // For 'out/show.mp4' the temporary name is 'out/.show.mp4.partial-XXXXXX', hidden by its leading
  // dot; mkostemp replaces the six Xs.
  const int written = snprintf(file->tempPath, sizeof file->tempPath, "%.*s.%s.partial-XXXXXX",
                               folderLength, finalPath, base);
  if (written < 0 || static_cast<size_t>(written) >= sizeof file->tempPath) {
    snprintf(error, errorSize, "cannot write '%s': file name too long", finalPath);
    file->tempPath[0] = 0;
    return false;
  }
  file->fd = mkostemp(file->tempPath, O_CLOEXEC);
  if (file->fd < 0) {
    snprintf(error, errorSize, "cannot write '%s': %s", finalPath, strerror(errno));
    file->tempPath[0] = 0;
    return false;
  }
  // mkostemp makes the file private (0600); the finished file should get the
  // permissions any new file of the user gets.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(file->fd, 0666 & ~mask);
  return true;
}

void pending_close_fd(PendingFile* file) {
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
}

bool pending_commit(PendingFile* file, char* error, size_t errorSize) {
  // close can report a delayed write error, so its failure discards the file rather than renaming
  // an incomplete one.
  if (file->fd >= 0 && close(file->fd) != 0) {
    file->fd = -1;
    snprintf(error, errorSize, "cannot write '%s': %s", file->finalPath, strerror(errno));
    pending_discard(file);
    return false;
  }
  file->fd = -1;
  if (rename(file->tempPath, file->finalPath) != 0) {
    snprintf(error, errorSize, "cannot write '%s': %s", file->finalPath, strerror(errno));
    pending_discard(file);
    return false;
  }
  file->tempPath[0] = 0;
  return true;
}

void pending_discard(PendingFile* file) {
  pending_close_fd(file);
  if (file->tempPath[0]) unlink(file->tempPath);
  file->tempPath[0] = 0;
}
