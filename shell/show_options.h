// The desktop program's command line: `nani [OPTION]... [MUSIC]...`. Read by the
// process entry (main.cpp), never by the driver, which still asks for its
// music by name: the audio front end opens the named file instead.
#pragma once

#include <vector>

#include "show_clock.h"

struct ShowOptions {
  // Files, folders and playlists named on the command line, in order.
  std::vector<const char*> music;
  bool recursive = false;  // --recursive: a folder's sub-folders too
  int audioDelayMs = 0;
  int rate = showRateDefault;  // --rate: show frames a second, or showRateDisplay
  bool help = false;
  bool version = false;
  bool listen = false;               // --listen: a live input instead of music
  const char* listenName = nullptr;  // --listen=NAME; nullptr for the default
  bool listInputs = false;
#ifndef _WIN32
  // A screen saver's window: --root (the screen's root window, or the one
  // XSCREENSAVER_WINDOW names), or --window-id ID.
  bool root = false;
  unsigned long windowId = 0;  // 0: none given
  bool noListen = false;       // --no-listen: a screen saver plays its music
#endif
};

extern const char* const showUsage;

// Fills `options` from argv. On a mistake writes what was wrong (and where
// to look) to stderr and returns false: the caller exits with status 2.
bool showOptionsParse(int argc, char** argv, ShowOptions* options);

// A window's id as X and xscreensaver write it: decimal, or hex after 0x;
// never 0, at most 32 bits. False for anything else.
bool showWindowIdParse(const char* text, unsigned long* out);
