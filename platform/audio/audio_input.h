// One live input (a microphone, a line-in, or the monitor of an output), as a
// backend provides it to the listening side of the audio calls
// (bass_listen.cpp), which chooses, analyses and reports. The backend keeps
// the newest audioFftSize frames the input gave, at the input's own rate,
// mixed to mono, and hands over a copy when asked.
//
// Every function here is called from the show's thread.
#pragma once
#include <cstddef>
#include <cstdio>

struct AudioInput;

// Whether the person chose to listen in the backend's own way (the page's
// buttons), beside the command line's choice (listenChoose). The backend's
// choice may come late, while the chooser is up.
bool audioInputChosenHere();

// Starts the backend's audio for inputs. False with the reason in `why`.
bool audioInputStart(char* why, size_t whySize);
void audioInputStop();

// Opens the input named (as listed, or a unique part of one; nullptr: the
// default, the monitor of the default output where the system has one, else
// its default recording device), not yet running. nullptr on failure, with
// the reason in `why`.
AudioInput* audioInputOpen(const char* name, char* why, size_t whySize);
// Accepts nullptr.
void audioInputClose(AudioInput* input);
void audioInputRun(AudioInput* input, bool run);

// The input's name, as listed.
const char* audioInputName(const AudioInput* input);

// The newest audioFftSize frames, mixed to mono, oldest first. Silence
// when nothing came for a while (a paused or suspended source). False once
// the input is gone (unplugged, or its sound server stopped); then `mono` is
// silence.
bool audioInputWindow(AudioInput* input, float* mono);

// Prints the inputs, one a line, the default marked "* " and the others
// indented to match. False when there are none.
bool audioInputList(FILE* out);
