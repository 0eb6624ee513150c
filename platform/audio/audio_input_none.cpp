// The inputs of a program that only follows music files (a recording, frame
// by frame against its own clock; the spectrum trace tool): there is no live
// input to listen to.
#include "audio_input.h"

bool audioInputChosenHere() { return false; }

bool audioInputStart(char* why, size_t whySize) {
  std::snprintf(why, whySize, "this program has no live inputs");
  return false;
}
void audioInputStop() {}

AudioInput* audioInputOpen(const char*, char* why, size_t whySize) {
  std::snprintf(why, whySize, "this program has no live inputs");
  return nullptr;
}
void audioInputClose(AudioInput*) {}
void audioInputRun(AudioInput*, bool) {}
const char* audioInputName(const AudioInput*) { return ""; }
bool audioInputWindow(AudioInput*, float*) { return false; }
bool audioInputList(FILE*) { return false; }
