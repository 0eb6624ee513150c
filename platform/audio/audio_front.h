// The audio calls of bass.h, written once for every backend over one output
// (audio_output.h): the music named by the user or asked for by the show,
// converted to the rate BASS_Init was given (audio_source.h), handed to the
// output with the volume applied, kept in a history sized for that output
// (audio_trail.h), and analysed (audio_spectrum.h) over the 2048 frames that
// end at the frame being heard.
//
// One rule for the spectrum, every backend: the analysis always sees the
// track at the rate the show asked BASS_Init for (44100 Hz), whatever the
// file's own rate and whatever the device plays at, so bin k stands for
// k * 44100 / 2048 Hz on the desktop, in Windows, in the browser and in a
// recording alike, and a recording's pictures equal the live show's for the
// same clock.
//
// Without an output device the show still gets the music's spectrum: the
// track is decoded against the show's clock (timeGetTime), silently.
#pragma once
#include <cstdint>

#include "audio_problem.h"

// What the output's thread calls for sound, under the output's lock: fills
// all `frames` stereo frames of `stereo` (silence where there is no music)
// and returns `frames`, or 0 once the stream has ended or is not playing.
int audioFrontRender(float* stereo, int frames);

// The music the user named (a copy is kept); BASS_StreamCreateFile opens it
// instead of the name the show asks for. nullptr: the show's own name again.
void audioFrontNameMusic(const char* path);

// A file dropped on the chooser: opened at once in place of the stream the
// show made, under the same handle (also a 0 handle, when the show's own
// file was missing), so the show plays it. False, and the problem noted in
// audioFrontMusic, when it cannot be played; the show then runs silent.
bool audioFrontReplaceMusic(const char* path);

// What the last BASS_StreamCreateFile found: the file it tried, and either
// its length or what is wrong with it.
struct AudioMusic {
  char path[4096];   // empty before any stream was asked for
  AudioProblem problem;
  AudioFailure failure;  // the problem in full (audio_problem.h words it)
  char reason[256];  // its words, e.g. "no such file"
  double seconds;    // length of a playable file
};
const AudioMusic* audioFrontMusic();

// Extra milliseconds between the frame handed out and the frame heard, beyond
// what the output reports (a Bluetooth speaker, a receiver): the picture waits
// that much longer for its sound. Negative values pull it earlier. Set before
// BASS_Init, which keeps that much more of the music's history.
void audioFrontSetDelayMs(int ms);

// What the last successful spectrum fetch saw, in frames of the show's rate:
// handed to the output so far, heard by the output's estimate less the
// delay asked for, and the end of the window it analysed; and how long the
// picture waits for its sound: what the output still held plus the delay
// (negative when the delay asks for more than the output holds), known only
// from an output (none without a device). False before any fetch.
struct PlayPositionReport {
  uint64_t handedOut;
  uint64_t heard;
  uint64_t windowEnd;
  int rate;
  bool fromOutput;
  int64_t pictureWait;
};
bool audioFrontLastFetch(PlayPositionReport* report);
