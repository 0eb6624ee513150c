/*
 * Gives the kind of a stat mode for messages, opens an input only when it is a regular file so
 * that a FIFO or device never blocks the open, and decides whether two names are one file.
 * filesSame compares device and inode when both names exist, and otherwise compares the resolved
 * folder joined to the last component.
 */
#include "file_checks.h"

#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* fileKind(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

int inputOpenRegular(const char* path, char* error, size_t errorSize) {
  if (!*path) {
    snprintf(error, errorSize, "cannot read '': no file name given");
    return -1;
  }
  // O_NONBLOCK makes the open of a FIFO return at once; it is taken off again
  // for the reads of a regular file.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // ENXIO, which open gives for a socket, is reported as not a regular file rather than by its
  // errno text.
  if (fd < 0) {
    snprintf(error, errorSize, "cannot read '%s': %s", path,
             errno == ENXIO ? "it is not a regular file" : strerror(errno));
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    snprintf(error, errorSize, "cannot read '%s': %s", path, strerror(errno));
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    snprintf(error, errorSize, "cannot read '%s': it is %s, not a regular file", path, fileKind(info.st_mode));
    close(fd);
    return -1;
  }
  // Reads of the returned descriptor then wait for data as ordinary blocking reads.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

// The resolved folder of `path` followed by its last component.
bool resolvedName(const char* path, char* out, size_t outSize) {
  char copy[PATH_MAX], copy2[PATH_MAX];
  if (snprintf(copy, sizeof copy, "%s", path) >= static_cast<int>(sizeof copy)) return false;
  // dirname and basename may change the string they get, so each works on its own copy.
  memcpy(copy2, copy, sizeof copy);
  char folder[PATH_MAX];
  if (!realpath(dirname(copy), folder)) return false;
  return snprintf(out, outSize, "%s/%s", folder, basename(copy2)) < static_cast<int>(outSize);
}

}  // namespace

bool filesSame(const char* a, const char* b) {
  struct stat sa, sb;
  const bool hasA = stat(a, &sa) == 0, hasB = stat(b, &sb) == 0;
  if (hasA && hasB) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (hasA || hasB) return false;
  // Room for a resolved folder of up to PATH_MAX, a slash and a last component.
  char ra[PATH_MAX + 256], rb[PATH_MAX + 256];
  if (resolvedName(a, ra, sizeof ra) && resolvedName(b, rb, sizeof rb)) return strcmp(ra, rb) == 0;
  // When neither folder resolves, only identical strings match, so "a.mkv" and "./a.mkv" count as
  // different.
  return strcmp(a, b) == 0;
}
