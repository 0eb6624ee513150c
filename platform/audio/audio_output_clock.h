// A sound output that is only a clock (audio_output.h): nothing is heard,
// and the frame being heard is the show frame's, as a recording hears it:
// show frame n at F frames a second hears frame n * rate / F. The front end
// then analyses the 2048 frames a listener would just have heard, exactly as
// over a device. For a recording and the tools that follow a music file
// without playing it.
//
// The show's clock (timeGetTime) follows the same frame, off Windows.
// A music file that cannot be played is said by nobody here: the caller
// reads audioFrontMusic().
#pragma once
#include <cstdint>

// From now on the output hears show frame `frame` of `framesPerSecond`.
void audioClockAtFrame(int64_t frame, int framesPerSecond);
