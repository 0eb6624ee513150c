// The three flags of a run, edited by the settings chooser, read by the driver.
// They live in memory for one run only.
#pragma once

struct Settings {
  bool fullscreen;
  bool sound;
  bool loop;
};

extern Settings settings;
