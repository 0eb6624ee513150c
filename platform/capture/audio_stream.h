// The music of a capture: one track, decoded as the frames ask for it.
#pragma once

// Path of the open track, or nullptr when none could be opened.
const char* audioStreamPath();
// The music could not be opened, or stopped decoding: the run fails, in the
// front end's words.
void audioStreamCheck();
