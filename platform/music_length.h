// The length of the show for the music it plays, handed to the driver by the
// platform: the driver ends the show, or starts its clock again, at the first
// frame past it.
#pragma once
#include <cstdint>

#include "bass.h"

struct MusicLength {
  // Milliseconds of the show's clock from its start, or its last restart, to
  // the end of the music being played.
  int32_t showMs;
  // The music ends with the show's length (music the user brought): a loop
  // restart starts it again from its start with the clock. The show's own
  // track loops within the show by itself and is left playing.
  bool restartsWithClock;
};

// Asked once a frame; `stream` is the stream the show made.
MusicLength musicLengthOf(HSTREAM stream);
