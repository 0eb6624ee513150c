// What a desktop entry does with its command line before the show: prints
// the help, the version or the inputs, or hands the music, the audio delay,
// the listening choice and the show rate to the platform. The driver itself
// reads no command line.
#pragma once

#include "show_options.h"

// --list-inputs found no input, or could not ask the system for them.
constexpr int showNoInputsStatus = 3;

// The exit status when the program ends here (help, version, the inputs'
// list, a mistake), or -1 to go on to the show.
int showStart(int argc, char** argv);
