// The Windows entry's screen saver start (screen_saver.cpp).
#pragma once

// Whether the program runs under a screen saver's name (nani.scr).
bool runsAsScreenSaver();
// Reads Windows' screen saver command line: the exit status when the
// program ends here (the settings shown, a bad preview window), or -1 to go
// on to the show.
int screenSaverStart(int argc, char** argv);
