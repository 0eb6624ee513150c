// Which of a system's inputs a listener means: by exact name, by a part of
// one name, or the default monitor. Pure; each backend lists its inputs and
// opens the one picked.
#pragma once

struct InputPick {
  int index;        // -1 when none fits
  const char* why;  // when none fits: a short reason, without the name
};

// wanted: a name as listed, or a part of exactly one name, letter case aside.
InputPick inputPickNamed(const char* const* names, int count, const char* wanted);

// The monitor of the output named defaultOutput ("Monitor of <output>", as
// PulseAudio and PipeWire call it); without that, the only monitor there
// is. defaultOutput may be nullptr.
InputPick inputPickMonitor(const char* const* names, int count, const char* defaultOutput);

// Whether the name is one of a monitor.
bool inputIsMonitor(const char* name);
