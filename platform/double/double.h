// A recording stand-in for the whole platform (display, audio, clock, dialog),
// for running the show's driver inside a test. Every call it receives (but the
// length of the music, asked at every frame) lands as
// one text line in a log, in order; a script of plain data, set before the
// run, decides what each call answers. It allocates no heap memory at all, so
// a run through it can be checked for allocations made by the driver and the
// effect alone.
#pragma once
#include <cstdint>

#include "bass.h"
#include "win.h"

enum RecordOp {
  recordNoOp,
  recordConsoleCreate,
  recordConsoleOption,
  recordConsoleOpen,
  recordConsoleUpdate,
  recordConsoleKey,
  recordConsoleRead,
  recordConsoleClose,
  recordFormatCreate,
  recordSurfaceCreate,
  recordSurfaceLock,
  recordSurfaceUnlock,
  recordSurfaceCopy,
  recordOpCount,
};

// One key press. atFrameStart: it is already waiting when frame `frame` begins
// (it arrives after the previous frame's keys were all read). Otherwise it
// arrives while frame `frame` updates the console.
struct RecordKey {
  int frame;
  int code;
  bool atFrameStart = false;
};

// What spectrum fetch number n delivers: value 12 and value 500 (every other
// value is 0), or failure, which leaves the buffer untouched. Fetches from
// stream 0 always fail.
struct RecordSpectrum {
  float low;
  float high;
  bool fail;
};

constexpr int recordMaxKeys = 32;
constexpr int recordMaxCommands = 16;
constexpr int recordMaxClock = 32;
constexpr int recordMaxSpectra = 64;

struct RecordScript {
  DWORD version = BASS_VERSION_1_8;
  HSTREAM stream = 7;

  // The dialog: when it cannot be shown, DialogBoxParamA returns -1 without
  // calling the procedure. Otherwise the procedure gets WM_INITDIALOG, then one
  // WM_COMMAND per entry of commands (a box id flips that box first, as a click
  // does) until it calls EndDialog, whose value is returned; -1 if it never does.
  bool dialogFails = false;
  int commands[recordMaxCommands] = {IDOK};
  int commandCount = 1;

  // timeGetTime call n answers clock[n]; past the list each call adds
  // clockStep to the previous answer (modulo 2^32).
  DWORD clock[recordMaxClock] = {1000};
  int clockCount = 1;
  DWORD clockStep = 16;

  // Spectrum fetch n takes spectra[n]; past the list the last entry repeats;
  // with an empty list every fetch succeeds with all zeros.
  RecordSpectrum spectra[recordMaxSpectra] = {};
  int spectrumCount = 0;

  RecordKey keys[recordMaxKeys] = {};
  int keyCount = 0;

  // The throwAt-th call (from 0) of throwOp throws ptc::DynamicError.
  RecordOp throwOp = recordNoOp;
  int throwAt = 0;

  // What musicLengthOf answers at every frame (asked, not logged): the
  // show's own track unless told otherwise.
  int32_t musicShowMs = 934000;
  bool musicRestartsWithClock = false;

  int consoleWidth = 1024;
  int consoleHeight = 768;

  // Called at every surface unlock with the pixels render left and the frame's
  // number (from 0). Must not allocate if the run is counted for allocations.
  void (*onUnlock)(const uint32_t* pixels, int width, int height, int frame) = nullptr;
};

// Empties the log and starts a new run with this script (copied).
void recordStart(const RecordScript& script);
// The run's log so far: one call per line, each line ending in '\n'.
const char* recordLog();
// True when the log ran out of room and lost lines.
bool recordLogOverflowed();
// Frames drawn so far (surface locks).
int recordFrames();
