// The music at the show's rate: one file, decoded (audio_decoder.h) and, when
// the file has another rate, converted (audio_resampler.h). Every backend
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
// Accepts nullptr.
void audioSourceClose(AudioSource* source);

// The file's own rate, and its length in seconds.
int audioSourceFileRate(const AudioSource* source);
double audioSourceSeconds(const AudioSource* source);
// Length in frames of the show's rate, always > 0.
int64_t audioSourceLength(const AudioSource* source);

// Moves to frame `frame` of the show's rate (0 <= frame <= length). False,
// position unknown, on failure.
bool audioSourceSeek(AudioSource* source, int64_t frame);
// Up to `frames` stereo frames at the show's rate into `stereo`; as
// audioDecoderRead: fewer, and finally 0, only at the end of an unlooped
// track or of a file that cannot go on decoding.
int audioSourceRead(AudioSource* source, float* stereo, int frames, bool loop);
