// How long a show lasts for the music it plays: one rule for the show, its
// recording (nani-capture) and the track check (nani-track-check).
//
// The show's own track is a part of the show: it loops within a show of a
// fixed length. Music the user brings is the show's length itself: the show
// ends with it, or starts again with it when looping.
#pragma once
#include <climits>
#include <cstdint>
#include <cstring>

#include "nani_names.h"

// The length of a show of the show's own track, and of a silent show.
constexpr int32_t ownTrackShowMs = 934000;
// Listening has no end of its own: the show runs until Esc.
constexpr int32_t listeningShowMs = INT32_MAX;

// A show of music the user brings, `frames` frames long at `rate`: to the
// millisecond at or after its last frame, so that the first show frame past
// the length comes after the whole of the music. At least 1 ms, and short of
// listeningShowMs.
inline int32_t musicShowMs(int64_t frames, int rate) {
  if (frames < 1 || rate < 1) return 1;
  const int64_t most = listeningShowMs - 1;
  if (frames > most / 1000 * rate) return static_cast<int32_t>(most);
  const int64_t ms = (frames * 1000 + rate - 1) / rate;
  return static_cast<int32_t>(ms < most ? ms : most);
}

// The name of the show's own track, without its folder: what the show plays
// when no music is named, found in the current folder or where it is installed.
inline bool showOwnTrackName(const char* path) {
  const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
  const char* back = std::strrchr(path, '\\');
  if (back && (!slash || back > slash)) slash = back;
#endif
  return std::strcmp(slash ? slash + 1 : path, NANI_MUSIC_NAME) == 0;
}
