// The music at the show's rate: one file, or several one after the other as
// one track without gaps, decoded (audio_decoder.h) and, when a file has
// another rate, converted (audio_resampler.h). Every backend
// hears and analyses this, so the spectrum of a play position is the same on
// each: bin k always stands for k * rate / 2048 Hz of the show's rate.
//
// Not thread-safe: one source belongs to one thread at a time.
#pragma once
#include <cstdint>

#include "audio_problem.h"

struct AudioSource;

// nullptr when the file cannot be played or the conversion cannot be set
// up; then `*why`, when given, says why (audio_problem.h).
AudioSource* audioSourceOpen(const char* path, int rate, AudioFailure* why = nullptr);
// Several files: each is opened once to check and measure it; one that
// cannot be played is left out and handed to `skip` (when given) with why.
// nullptr when none can be played.
typedef void (*AudioSourceSkip)(void* user, const char* path, const AudioFailure& why);
AudioSource* audioSourceOpenList(const char* const* paths, int count, int rate, AudioSourceSkip skip, void* user);
// Accepts nullptr.
void audioSourceClose(AudioSource* source);

// The files' own length in seconds, added up.
double audioSourceSeconds(const AudioSource* source);
// Length in frames of the show's rate, always > 0.
int64_t audioSourceLength(const AudioSource* source);

// The files it plays, which of them frame `frame` of the show's rate falls
// in, where that one starts, and its path.
int audioSourceFiles(const AudioSource* source);
int audioSourceFileAt(const AudioSource* source, int64_t frame);
int64_t audioSourceFileStart(const AudioSource* source, int index);
const char* audioSourceFilePath(const AudioSource* source, int index);

// Moves to frame `frame` of the show's rate (0 <= frame <= length). False,
// position unknown, on failure.
bool audioSourceSeek(AudioSource* source, int64_t frame);
// Up to `frames` stereo frames at the show's rate into `stereo`; as
// audioDecoderRead: fewer, and finally 0, only at the end of an unlooped
// track or of a file that cannot go on decoding. Several files follow each
// other within one read; with loop the last is followed by the first.
int audioSourceRead(AudioSource* source, float* stereo, int frames, bool loop);
