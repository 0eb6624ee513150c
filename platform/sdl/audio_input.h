// A live input on SDL: a capture device (a microphone, a line-in, or the
// monitor of an output, which PulseAudio and PipeWire offer as capture
// devices) and the newest samples it gave. Opened at the device's own rate,
// as float stereo; SDL's capture thread pushes each block into a history of
// the last AUDIO_FFT_SIZE frames, and a reader copies that under the
// device's lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct AudioInput;

// Starts SDL's audio with monitors among the capture devices. False with
// SDL_GetError set.
bool audioInputStartSdl();
void audioInputStopSdl();

// Opens the input named (as listed, or a unique part of one; nullptr: the
// monitor of the default output), paused. nullptr on failure, with the
// reason in `why`. Needs audioInputStartSdl first.
AudioInput* audioInputOpen(const char* name, char* why, size_t whySize);
// Accepts nullptr. Waits for a capture callback in progress.
void audioInputClose(AudioInput* input);
void audioInputRun(AudioInput* input, bool run);

// The device's name and the rate it delivers.
const char* audioInputName(const AudioInput* input);
int audioInputRate(const AudioInput* input);

// The newest AUDIO_FFT_SIZE frames, mixed to mono, oldest first. Silence when
// nothing came for a while (a suspended or stopped source). False once the
// device is gone (unplugged, or its server stopped); then `mono` is silence.
bool audioInputWindow(AudioInput* input, float* mono);
// Frames received since opening, and when the last block came (nanoseconds
// of nani_sdl::nowNs), for measuring the delay.
uint64_t audioInputReceived(const AudioInput* input, int64_t* lastNs);

// Prints the capture devices, one a line, the default monitor marked "* ".
// Needs audioInputStartSdl first. False when there are none.
bool audioInputList(FILE* out);
