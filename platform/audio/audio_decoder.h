// Streamed decoding of a music file, whatever its format (Ogg Vorbis, Ogg
// Opus, FLAC, MP3, WAV), told from its content, not its name: the file is read
// piece by piece as samples are asked for, so a long track never sits in
// memory whole.
//
// Output is always interleaved stereo float frames (left, right) at the file's
// own rate: mono files are doubled, files of more channels give their front
// left and front right. Ogg Opus is always 48000 Hz. In a chained Ogg Vorbis
// file (several streams one after the other) the rate is the first link's; a
// later link at another rate is converted to it (audio_resampler.h; a build
// without the resampler ends the track before such a link), so that it keeps
// its pitch and length. An MP3 file's own encoder delay and padding are cut,
// so that it loops without a gap.
//
// Only a regular file is opened: a FIFO or device is refused at once rather
// than waited on.
//
// The show's rate is not the decoder's business: audio_source.h converts the
// file's rate to the one every backend analyses.
//
// Not thread-safe: one decoder belongs to one thread at a time.
#pragma once
#include <cstdint>

#include "audio_problem.h"

struct AudioDecoder;

// Opens and checks the file. nullptr when it cannot be played: missing,
// unreadable, empty, of no format above, cut short inside its headers,
// holding no samples, at a sample rate outside audioLowestFileRate ..
// audioHighestFileRate, or, for Ogg Vorbis, more than audioMostLinks chained
// streams or more than a week of sound; then `*why`, when given, says which
// (audio_problem.h).
AudioDecoder* audioDecoderOpen(const char* path, AudioFailure* why = nullptr);
// Accepts nullptr.
void audioDecoderClose(AudioDecoder* decoder);

// The file's format: "Ogg Vorbis", "Ogg Opus", "FLAC", "MP3" or "WAV".
const char* audioDecoderFormat(const AudioDecoder* decoder);
// Sample rate of the output: the file's, or its first chain link's.
int audioDecoderRate(const AudioDecoder* decoder);
// Length in frames, always > 0 for an open decoder.
int64_t audioDecoderLength(const AudioDecoder* decoder);
// Frame that the next read returns, 0 .. length; -1 when it is not known.
int64_t audioDecoderTell(const AudioDecoder* decoder);

// Moves to frame `frame` (0 <= frame <= length). False, position unknown, on
// failure.
bool audioDecoderSeek(AudioDecoder* decoder, int64_t frame);

// Decodes up to max_frames frames into `stereo` (2 * max_frames floats).
// With loop the end of the track is followed at once by its start, so the
// count is max_frames unless the file fails to decode. Without loop fewer
// frames, and finally 0, come back at the end of the track. A damaged stretch
// of the file is skipped; a file that cannot go on decoding ends the read.
int audioDecoderRead(AudioDecoder* decoder, float* stereo, int max_frames, bool loop);
