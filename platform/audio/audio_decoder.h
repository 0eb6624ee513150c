// Streamed decoding of a music file, whatever its format (Ogg Vorbis, Ogg
// Opus, FLAC, MP3, WAV), told from its content, not its name: the file is read
// piece by piece as samples are asked for, so a long track never sits in
// memory whole.
//
// Output is always interleaved stereo float frames (left, right) at the file's
// own rate: mono files are doubled, files of more channels give their front
// left and front right. Ogg Opus is always 48000 Hz. A chained Ogg Vorbis file
// (several streams one after the other) may change its rate from one link to
// the next: each link comes at its own rate, which every read reports, and
// audio_source.h converts them all to the show's. An MP3 file's own encoder
// delay and padding are cut, so that it loops without a gap.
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
// Length in frames, each link's at its own rate; always > 0 for an open
// decoder.
int64_t audioDecoderLength(const AudioDecoder* decoder);

// The stretches of the track at one rate, in the order they play: one for
// every file but a chained Ogg Vorbis file whose links change their rate.
struct AudioDecoderLink {
  int rate;
  int64_t start, length;  // in the decoder's frames
};
int audioDecoderLinkCount(const AudioDecoder* decoder);
// 0 <= index < audioDecoderLinkCount.
AudioDecoderLink audioDecoderLink(const AudioDecoder* decoder, int index);
// Frame that the next read returns, 0 .. length; -1 when it is not known.
int64_t audioDecoderTell(const AudioDecoder* decoder);

// Moves to frame `frame` (0 <= frame <= length). False, position unknown, on
// failure.
bool audioDecoderSeek(AudioDecoder* decoder, int64_t frame);

// Decodes up to max_frames frames into `stereo` (2 * max_frames floats), all
// at one rate, told in `*rate` when given. With loop the end of the track is
// followed at once by its start, so the count is max_frames unless the file
// fails to decode or the rate changes (between links, or from the last link
// to the first). Without loop fewer frames, and finally 0, come back at the
// end of the track. A damaged stretch of the file is skipped; a file that
// cannot go on decoding ends the read.
int audioDecoderRead(AudioDecoder* decoder, float* stereo, int max_frames, bool loop, int* rate = nullptr);
