#include "audio_problem.h"

#include "audio_decoder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const audioFormatsTaken = "Ogg Vorbis";

static const char* kindOf(unsigned mode) {
#ifdef S_ISFIFO
  if (S_ISFIFO(mode)) return "a FIFO";
#endif
#ifdef S_ISCHR
  if (S_ISCHR(mode)) return "a character device";
#endif
#ifdef S_ISBLK
  if (S_ISBLK(mode)) return "a block device";
#endif
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return "not a regular file";
}

AudioProblem audioProblemOf(const char* path, char* reason, size_t size) {
  if (size == 0) return AudioProblem::unreadable;
  reason[0] = 0;
  struct stat info;
  if (!path || stat(path, &info) != 0) {
    const int error = path ? errno : ENOENT;
    std::snprintf(reason, size, "%s", std::strerror(error));
    return error == ENOENT || error == ENOTDIR ? AudioProblem::missing : AudioProblem::unreadable;
  }
  if (S_ISDIR(info.st_mode)) {
    std::snprintf(reason, size, "it is a folder");
    return AudioProblem::unreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    const char* kind = kindOf(static_cast<unsigned>(info.st_mode));
    if (std::strcmp(kind, "not a regular file") == 0)
      std::snprintf(reason, size, "%s", kind);
    else
      std::snprintf(reason, size, "it is %s, not a regular file", kind);
    return AudioProblem::unreadable;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::snprintf(reason, size, "%s", std::strerror(errno));
    return AudioProblem::unreadable;
  }
  const int first = std::fgetc(f);
  std::fclose(f);
  if (first == EOF) {
    std::snprintf(reason, size, "the file is empty");
    return AudioProblem::unplayable;
  }
  // The decoder's own word on what it refused, when it has one.
  const char* said = audioDecoderOpenError();
  if (said && said[0])
    std::snprintf(reason, size, "%s", said);
  else
    std::snprintf(reason, size, "not a readable %s file", audioFormatsTaken);
  return AudioProblem::unplayable;
}
