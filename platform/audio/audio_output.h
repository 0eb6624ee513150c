// One sound output, as a backend provides it to the audio front end
// (audio_front.cpp), which holds the music, its history and its spectrum and
// gives bass.h its meaning once for every backend. Modelled on a two-callback
// driver: the front end opens, runs, pauses and closes the output; the output
// asks the front end for sound (audioFrontRender) from wherever it wants it.
//
// The front end calls every function here from the show's thread.
#pragma once
#include <cstdint>

#include "audio_problem.h"

struct AudioOutputInfo {
  // Frames a second the output plays: always the rate asked for (a backend
  // whose device takes another converts behind this interface).
  int rate;
  // Most frames handed over and not yet heard: the device's buffers and what
  // it reports beyond them. Sizes the history the front end keeps.
  int heldFrames;
  // The output's render runs on a thread that must not wait on a file: the
  // front end then decodes ahead on a thread of its own.
  bool realTime;
  // Nobody renders: the output has only a clock (audioOutputHeard), and the
  // front end decodes what that clock says is being heard, as it is asked.
  bool clocked;
};

// Opens the output paused at `rate`. False when there is none; the front end
// then keeps the show's clock itself (silent, the music still analysed).
bool audioOutputOpen(int rate, AudioOutputInfo* info);
void audioOutputClose();
// Plays (true) or pauses (false) what is rendered.
void audioOutputRun(bool run);
// While locked, audioFrontRender is not running and will not start.
void audioOutputLock();
void audioOutputUnlock();
// Under the lock: frames heard so far of the `rendered` frames handed over
// since the last audioOutputRestart. A clocked output ignores `rendered`
// and tells its clock's frame.
uint64_t audioOutputHeard(uint64_t rendered);
// The frame heard when a clock of `perSecond` ticks a second reads `tick`:
// what a clocked output tells, and the front end's own clock without one.
inline uint64_t audioClockFrame(uint64_t tick, uint64_t perSecond, int rate) {
  return tick * static_cast<uint64_t>(rate) / perSecond;
}
// Under the lock: counting starts again from frame 0 (the stream starts over);
// frames still queued in the device are dropped where it can.
void audioOutputRestart();

// Where the music named `path` can be opened, into `local` (`size` bytes).
// A desktop output gives the path itself. The browser's fetches the file
// beside the page and waits for it only when `wait` (the first play), so the
// chooser never waits on a download: false means not there yet, or not at all.
bool audioOutputMusicFile(const char* path, bool wait, char* local, int size);
// The music named `path` cannot be played; the output tells the person where
// they look (stderr, the page, the dialog's title, the recording's error),
// in audio_problem.h's words.
void audioOutputMusicFailed(const char* path, const AudioFailure& failure);
// Each spectrum handed to the show, for the output's own report of the run.
void audioOutputSpectrum(const float* magnitudes, int count);
