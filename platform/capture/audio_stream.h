// The music of a capture: one track (or several files as one), decoded as
// the frames ask for it.
#pragma once
#include <string>
#include <vector>

// The files of the open track, in order; empty when none could be opened.
std::vector<std::string> audioStreamFiles();
// The music could not be opened, or stopped decoding: the run fails, in the
// front end's words.
void audioStreamCheck();
