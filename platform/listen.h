// Listening: the show follows a live input (what the computer plays, or a
// microphone) instead of its music file. The entry decides before the show
// starts; from then on the backend's stream calls open that input where they
// would open the file, play nothing themselves, and analyse the newest
// samples the input gave, at the input's own rate.
#pragma once
#include <cstdio>

// name: an input as listenListInputs prints it (or a unique part of one);
// nullptr takes the default: the monitor of the default output where the
// system offers one, else its default recording device.
void listenChoose(const char* name);
// Whether the input listenChoose(nullptr) takes (what the computer plays,
// where the system offers its output's monitor) can be opened now; a screen
// saver listens only then, and plays its music otherwise.
bool listenDefaultAvailable();
// Whether listenChoose was called.
bool listenChosen();
// Writes the inputs' names to `out`, one a line, the default marked "* " and
// the others indented to match. False, with the reason on stderr, when the
// inputs cannot be listed.
bool listenListInputs(FILE* out);
// One line for the chooser: what the show listens to, or which input could
// not be opened and why. Empty when not listening.
const char* listenStatus();
