// The replay tool's output files. Each is written to a temporary file beside
// its destination and only renamed into place once every output is complete,
// so a failed run leaves no half-written file behind.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "effect/line_web.h"

struct PendingFile {
  std::string path;      // destination
  std::string tempPath;  // where it is being written
  FILE* file;
};

// Creates the temporary file; on failure returns false with errno set.
bool beginFile(PendingFile* out, const std::string& path);
// Closes the temporary file; false (errno set) if anything failed to reach it.
bool finishFile(PendingFile* out);
bool commitFile(PendingFile* out);   // rename into place
void discardFile(PendingFile* out);  // close if open and remove the temporary

// width x height words, row after row, each as 4 little-endian bytes.
void writeFrameRaw(FILE* f, const uint32_t* pixels, size_t count);
// The effect's fields, one item a line, floating point as exact hex ("%a").
void writeState(FILE* f, const LineWeb& web, uint32_t randomState);
// An 8-bit RGB PNG of the 0x00RRGGBB pixels; on failure *what says why.
bool writePng(FILE* f, const uint32_t* pixels, int32_t width, int32_t height, std::string* what);
