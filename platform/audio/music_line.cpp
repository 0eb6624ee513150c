#include "music_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio_front.h"
#include "listen.h"

namespace {

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The file's (or folder's) own name, without the folder it is in.
std::string baseName(const char* path) {
  std::string p = path;
  while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
  size_t from = p.size();
  while (from > 0 && !isSeparator(p[from - 1])) --from;
  return p.substr(from);
}

// 3:41, or 1:02:03 from an hour on.
void lengthText(double seconds, char* out, size_t size) {
  const long s = static_cast<long>(seconds + 0.5);
  if (s >= 3600)
    std::snprintf(out, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(out, size, "%ld:%02ld", s / 60, s % 60);
}

}  // namespace

void musicLine(bool (*fits)(void* context, const char* text), void* context, char* out, size_t size, bool starting) {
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
  // Music still being read has only its name yet.
  const AudioMusic* reading = audioFrontMusicReading();
  const AudioMusic* music = reading ? reading : audioFrontMusic();
  const std::string base = baseName(music->path);
  const char* name = base.c_str();
  const size_t length = base.size();
  char time[32];
  lengthText(music->seconds, time, sizeof time);
  // Several files: how many, and how long they play together.
  char files[64];
  std::snprintf(files, sizeof files, "%d file%s, %s", music->files, music->files == 1 ? "" : "s", time);
  char left[64] = "";
  if (music->skipped) std::snprintf(left, sizeof left, " (%d left out)", music->skipped);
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
    const char* then = starting ? " the show starts when it is read" : "";
    if (reading && music->named > 1) {
      std::snprintf(out, size, "Reading %s and %d more \u2026%s", shown, music->named - 1, then);
    } else if (reading) {
      std::snprintf(out, size, "Reading %s \u2026%s", shown, then);
    } else if (!music->path[0]) {
      std::snprintf(out, size, "No music");
    } else if (music->problem == AudioProblem::none && music->listed && music->named > 1) {
      std::snprintf(out, size, "Music: %s%s", files, left);
    } else if (music->problem == AudioProblem::none && music->listed) {
      // A folder or a playlist: its name and what it holds.
      std::snprintf(out, size, "Music: %s, %s%s", shown, files, left);
    } else if (music->problem == AudioProblem::none) {
      std::snprintf(out, size, "Music: %s (%s)", shown, time);
    } else {
      audioProblemMessage(shown, music->failure, out, size);
    }
    if (keep == 0 || fits(context, out)) return;
  }
}
