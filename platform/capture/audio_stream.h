// The music of a capture: one track, decoded as the frames ask for it.
#pragma once

// Path of the open track, or nullptr when none could be opened.
const char* audioStreamPath();
