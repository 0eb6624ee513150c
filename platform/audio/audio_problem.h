// Why a music file cannot be played, in words for the person who named it.
#pragma once
#include <cstddef>

enum class AudioProblem {
  none,        // it can be played
  missing,     // no such file
  unreadable,  // there, but not a regular file or not readable
  unplayable,  // read, but not music this program plays
};

// The formats the decoder takes, for messages ("Ogg Vorbis").
extern const char* const audioFormatsTaken;

// Looks at `path` after audioSourceOpen failed on it (or before): what is
// wrong and, in `reason`, why, e.g. "it is a folder", "Permission denied",
// "not a readable Ogg Vorbis file". `reason` is always terminated.
AudioProblem audioProblemOf(const char* path, char* reason, size_t size);
