// PATH lookup done the way the spawn will do it, so that a missing encoder is
// found out before the show starts rather than after its first frame.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture.h"

namespace {

bool isProgram(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

bool captureFindExecutable(const char* name, char* out, int outSize) {
  if (!name || !*name || outSize < 2) return false;
  if (strchr(name, '/')) {
    if (!isProgram(name)) return false;
    return snprintf(out, outSize, "%s", name) < outSize;
  }
  const char* path = getenv("PATH");
  if (!path) path = "/usr/local/bin:/usr/bin:/bin";
  for (const char* start = path;;) {
    const char* end = strchr(start, ':');
    const int length = end ? static_cast<int>(end - start) : static_cast<int>(strlen(start));
    // An empty entry means the current folder.
    const int written =
        length ? snprintf(out, outSize, "%.*s/%s", length, start, name) : snprintf(out, outSize, "./%s", name);
    if (written > 0 && written < outSize && isProgram(out)) return true;
    if (!end) break;
    start = end + 1;
  }
  return false;
}
