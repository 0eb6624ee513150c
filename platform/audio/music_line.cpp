#include "music_line.h"

#include <cstdio>
#include <cstring>

#include "audio_front.h"
#include "listen.h"

namespace {

// The file's own name, without its folder.
const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
  const char* backslash = std::strrchr(path, '\\');
  if (backslash && (!slash || backslash > slash)) slash = backslash;
#endif
  return slash ? slash + 1 : path;
}

}  // namespace

void musicLine(bool (*fits)(void* context, const char* text), void* context, char* out, size_t size) {
  if (listenChosen()) {
    // What it listens to, or why it cannot: cut at the end to fit.
    const char* status = listenStatus();
    size_t keep = std::strlen(status);
    for (;;) {
      std::snprintf(out, size, "%.*s%s", static_cast<int>(keep), status, keep < std::strlen(status) ? "\u2026" : "");
      if (keep == 0 || fits(context, out)) return;
      do --keep;
      while (keep > 0 && (static_cast<unsigned char>(status[keep]) & 0xC0) == 0x80);
    }
  }
  const AudioMusic* music = audioFrontMusic();
  const char* name = baseName(music->path);
  const size_t length = std::strlen(name);
  for (size_t keep = length;; keep = keep > 8 ? keep - keep / 8 : 0) {
    char shown[512];
    if (keep >= length || keep + 1 >= sizeof shown) {
      std::snprintf(shown, sizeof shown, "%s", name);
    } else {
      // Cut at character starts only: UTF-8 continuation bytes are 10xxxxxx.
      size_t head = keep / 2, tail = length - (keep - keep / 2);
      while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;
      while (tail < length && (static_cast<unsigned char>(name[tail]) & 0xC0) == 0x80) ++tail;
      std::snprintf(shown, sizeof shown, "%.*s\u2026%s", static_cast<int>(head), name, name + tail);
    }
    if (!music->path[0]) {
      std::snprintf(out, size, "No music");
    } else if (music->problem == AudioProblem::none) {
      const long seconds = static_cast<long>(music->seconds + 0.5);
      if (seconds >= 3600)
        std::snprintf(out, size, "Music: %s (%ld:%02ld:%02ld)", shown, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
      else
        std::snprintf(out, size, "Music: %s (%ld:%02ld)", shown, seconds / 60, seconds % 60);
    } else {
      audioProblemMessage(shown, music->failure, out, size);
    }
    if (keep == 0 || fits(context, out)) return;
  }
}

