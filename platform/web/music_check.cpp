// The page's check of a visitor's own file, made when it is picked or
// dropped: the very open the show makes (decoder and converter), so the page
// takes what the desktop plays and refuses the rest in the same words. The
// page holds the file's bytes and name (Module.web.checking); they are put in
// the program's file system for the open and taken out again.
#include <emscripten/emscripten.h>

#include <cstdio>

#include "audio_format.h"
#include "audio_problem.h"
#include "audio_source.h"

namespace {

constexpr char checkPath[] = "/music-check";

}  // namespace

// The bodies of EM_JS are JavaScript, which the C++ formatter would break
// (=== split into == =): left as written.
// clang-format off
EM_JS(int, web_check_stage, (const char* path, char* name, int nameSize), {
  var c = Module.web.checking;
  if (!c) return 0;
  FS.writeFile(UTF8ToString(path), c.bytes);
  stringToUTF8(c.name, name, nameSize);
  return 1;
});
EM_JS(void, web_check_said, (const char* message), { Module.web.checking.said = message ? UTF8ToString(message) : null; });

extern "C" EMSCRIPTEN_KEEPALIVE void nani_web_music_check() {
  static char name[1024];
  static char message[1024 + 512];
  if (!web_check_stage(checkPath, name, sizeof name)) return;
  AudioFailure why;
  AudioSource* source = audioSourceOpen(checkPath, audioOutputRate, &why);
  const bool plays = source != nullptr;
  audioSourceClose(source);
  std::remove(checkPath);
  if (plays) {
    web_check_said(nullptr);
    return;
  }
  audioProblemMessage(name, why, message, sizeof message);
  web_check_said(message);
}
