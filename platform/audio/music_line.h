// The choosers' words for what will play: the music's name and length, what
// is wrong with it, or what the show listens to instead. A long name loses
// its middle (a listening line its end) until the words fit the room the
// chooser has for them, as `fits` says.
#pragma once
#include <cstddef>

// While the music is being read, the line says so; `starting`: OK was
// pressed meanwhile, and the chooser ends when the reading does.
void musicLine(bool (*fits)(void* context, const char* text), void* context, char* out, size_t size,
               bool starting = false);
