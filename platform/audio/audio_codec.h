// One file format behind the decoder interface (audio_decoder.h): a table of
// operations on a state of the format's own. audio_formats.cpp's open decides
// the format from the file's first bytes, hands the open file to it and does
// what is the same for every format (the loop, argument checks, the rates).
//
// Every format gives interleaved stereo float frames: mono is doubled, more
// channels give their front left and front right. A format's frames are at
// one rate for the whole track, but for a chained Ogg Vorbis file, whose
// links may each have their own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "audio_problem.h"

// A stretch of the track at one rate, in the track's frames.
struct AudioCodecLink {
  int rate;
  int64_t start, length;
};

struct AudioCodec {
  const char* name;
  // Whether `head` (the file's first bytes, after any ID3v2 tag) starts a
  // file of this format.
  bool (*sniff)(const unsigned char* head, size_t size);
  // Reads the headers of `file`, positioned at its start. On success the
  // returned state owns `file` and `*rate` (the first link's), `*length`
  // (> 0, every link's frames) are set; on failure nullptr, `file` is still
  // the caller's, and `why` says what was refused when it is more than
  // damage (a rate, a chain: audio_problem.h).
  void* (*open)(FILE* file, int* rate, int64_t* length, AudioFailure* why);
  void (*close)(void* state);
  int64_t (*tell)(void* state);
  // 0 <= frame <= length. False, position unknown, on failure.
  bool (*seek)(void* state, int64_t frame);
  // Up to maxFrames frames into stereo: the count, 0 at the end of the track,
  // < 0 when the file cannot go on decoding.
  long (*read)(void* state, float* stereo, int maxFrames);
  // Only for a format whose links may have other rates (nullptr: one rate).
  // The rate of what the next read gives, 0 at the end or on failure; a
  // read never gives frames of two rates.
  int (*nextRate)(void* state);
  // The links, when they do not all share the first one's rate (else
  // nullptr and 0), in the order they play; valid while the state is open.
  const AudioCodecLink* (*links)(void* state, int* count);
};

extern const AudioCodec audioVorbisCodec;
extern const AudioCodec audioOpusCodec;
extern const AudioCodec audioFlacCodec;
extern const AudioCodec audioMp3Codec;
extern const AudioCodec audioWavCodec;

// fseek and ftell with 64-bit offsets on every platform: every format's file
// access goes through these.
inline int audioFileSeek(FILE* file, int64_t offset, int whence) {
#ifdef _WIN32
  // A seek clears the end-of-file flag, C says, but Wine's msvcrt keeps it;
  // libFLAC asks feof after seeking back to the start to loop, and would
  // take the file for ended.
  const int failed = _fseeki64(file, offset, whence);
  if (!failed) clearerr(file);
  return failed;
#else
  return fseeko(file, static_cast<off_t>(offset), whence);
#endif
}
inline int64_t audioFileTell(FILE* file) {
#ifdef _WIN32
  return _ftelli64(file);
#else
  return static_cast<int64_t>(ftello(file));
#endif
}

// Vorbis channel order, which Ogg Opus shares, puts front right second for 2
// and 4 channels and third, after centre, for 3, 5, 6, 7 and 8. FLAC and WAV
// put it second always.
inline int audioVorbisRightChannel(int channels) {
  if (channels == 1) return 0;
  if (channels == 2 || channels == 4) return 1;
  return 2;
}
