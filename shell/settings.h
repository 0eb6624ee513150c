// The three flags of a run, edited by the settings chooser, read by the driver.
// They live in memory for one run only.
#pragma once

struct Settings {
  bool fullscreen;
  bool sound;
  bool loop;
};

extern Settings settings;

// A show that starts without the chooser (a screen saver) is given its flags
// by the process entry before the driver runs; the driver then takes them
// where it would have shown the chooser.
void settingsGive(const Settings& given);
// Copies the given flags to `out`; false, leaving it alone, when none were.
bool settingsGiven(Settings* out);
