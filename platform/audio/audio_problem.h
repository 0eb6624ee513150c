// Why a music file cannot be played: one list of problems, found by the
// decoder, the converter and the front end, and one wording of each, naming
// the file, that every backend (its chooser line, stderr, the page, the
// Windows dialog's title), the recording and the tools show alike.
#pragma once
#include <cstddef>
#include <cstdint>

enum class AudioProblem {
  none,             // it can be played
  missing,          // no such file
  folder,           // a folder, not a file
  notRegular,       // a FIFO, a device, a socket
  unreadable,       // there, but reading it fails (errorNumber says how)
  empty,            // no bytes at all
  unknownFormat,    // of none of the formats nani plays
  damaged,          // of a format nani plays, but cut short or broken in its headers, or no sound
  rateOutOfRange,   // a sample rate the converter cannot take (rate says which)
  tooManyLinks,     // an Ogg file of more chained streams than are kept
  tooLong,          // more than a week of sound
  notFetched,       // the browser: the file never reached the page
  stoppedDecoding,  // it played, then could not be decoded past `seconds`
  outOfMemory,
  folderWithoutMusic,    // a folder named as music with no music files in it
  playlistWithoutMusic,  // a playlist that names no music
};

// The formats nani plays, for messages.
#define AUDIO_FORMAT_NAMES "Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV"

// Sample rates a file may have: what the converter to the show's rate takes.
constexpr int audioLowestFileRate = 1000;
constexpr int audioHighestFileRate = 768000;
// Chained streams kept in one Ogg file (libvorbisfile holds every link's
// codebooks and recurses once per link at open).
constexpr int audioMostLinks = 1000;

struct AudioFailure {
  AudioProblem problem = AudioProblem::none;
  const char* format = nullptr;  // "WAV", once the format is known
  int64_t rate = 0;              // rateOutOfRange
  int errorNumber = 0;           // unreadable: errno
  const char* kind = nullptr;    // notRegular: "a FIFO", "a character device", ...
  double seconds = 0;            // stoppedDecoding
};

// The reason alone, as it follows "cannot be played: ", e.g. "no such
// file", "a WAV file at 500 Hz: rates 1,000-768,000 Hz play". Always
// terminated.
void audioProblemReason(const AudioFailure& failure, char* out, size_t size);

// The whole message, the file named as `name` (the caller may shorten it):
// "\u201cNAME\u201d cannot be played: REASON". Each place adds what follows
// from it (the show runs silent, a recording stops). Always terminated.
void audioProblemMessage(const char* name, const AudioFailure& failure, char* out, size_t size);

// What a file of stat mode `mode` that is not a regular file is: "a FIFO",
// "a character device", "a block device", "a socket", or nullptr.
const char* audioFileKind(unsigned mode);

// What the file system says of `path` before any decoder reads it: missing,
// a folder, not a regular file, unreadable, empty; none when it is a
// readable regular file with bytes in it.
AudioFailure audioProblemOfPath(const char* path);
