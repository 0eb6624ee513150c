// A recording follows its music file, frame by frame against its own clock:
// there is no live input to listen to here.
#include "audio_input.h"

bool audioInputChosenHere() { return false; }

bool audioInputStart(char* why, size_t whySize) {
  std::snprintf(why, whySize, "a recording has no live inputs");
  return false;
}
void audioInputStop() {}

AudioInput* audioInputOpen(const char*, char* why, size_t whySize) {
  std::snprintf(why, whySize, "a recording has no live inputs");
  return nullptr;
}
void audioInputClose(AudioInput*) {}
void audioInputRun(AudioInput*, bool) {}
const char* audioInputName(const AudioInput*) { return ""; }
bool audioInputWindow(AudioInput*, float*) { return false; }
bool audioInputList(FILE*) { return false; }
