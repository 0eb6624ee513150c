// nani-replay: runs the line-web effect over a recorded trace of spectrum
// values and modes, exactly as the show would, and writes the final frame and
// the effect's state, so that runs can be compared to the bit.
//
//   nani-replay [--size WxH] TRACE --frame FRAME.raw --state STATE.txt [--png FILE]
//
// Exit status: 0 done; 2 bad command line or trace (nothing written);
// 1 an output could not be written (nothing left behind).
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect/frame.h"
#include "effect/line_web.h"
#include "effect/random.h"
#include "outputs.h"
#include "trace.h"

namespace {

constexpr const char* tool = "nani-replay";
constexpr int64_t maxPixels = int64_t{1} << 28;  // a 1 GiB frame buffer

void usage(FILE* f) {
  fprintf(f, "usage: %s [--size WxH] TRACE --frame FRAME.raw --state STATE.txt [--png FILE]\n", tool);
}

int badUsage(const char* message, const char* detail = nullptr) {
  if (detail) fprintf(stderr, "%s: %s: '%s'\n", tool, message, detail);
  else fprintf(stderr, "%s: %s\n", tool, message);
  usage(stderr);
  return 2;
}

// A positive decimal integer of at most maxValue, digits only.
bool parseDimension(const char* s, const char* end, int64_t maxValue, int64_t* out) {
  if (s == end) return false;
  int64_t v = 0;
  for (const char* p = s; p != end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    if (v > maxValue) return false;
  }
  *out = v;
  return v > 0;
}

bool parseSize(const char* text, int32_t* width, int32_t* height, const char** why) {
  const char* x = strchr(text, 'x');
  int64_t w = 0, h = 0;
  if (!x) {
    *why = "--size must be WxH, two positive integers";
    return false;
  }
  if (!parseDimension(text, x, maxPixels, &w) || !parseDimension(x + 1, x + strlen(x), maxPixels, &h)) {
    *why = "--size must be WxH, two positive integers, each at most 2^28";
    return false;
  }
  if (w * h > maxPixels) {
    *why = "--size is too large: at most 2^28 pixels";
    return false;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool readWholeFile(const char* path, std::string* text) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
  const bool ok = !ferror(f);
  const int saved = errno;
  fclose(f);
  errno = saved;
  return ok;
}

// Shows a field of the trace safely: printable ASCII as is, the rest escaped.
std::string printable(const char* s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < 60; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (n > 60) out += "...";
  return out;
}

// The effect is 16 KB and the buffer up to 1 GiB: one of each per run.
LineWeb web;
SpectrumFrame spectrum;

}  // namespace

int main(int argc, char** argv) {
  const char* tracePath = nullptr;
  const char* framePath = nullptr;
  const char* statePath = nullptr;
  const char* pngPath = nullptr;
  int32_t width = 1024, height = 768;

  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const bool takesValue = !strcmp(a, "--size") || !strcmp(a, "--frame") || !strcmp(a, "--state") ||
                            !strcmp(a, "--png");
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
      usage(stdout);
      return 0;
    }
    if (takesValue) {
      if (i + 1 >= argc) return badUsage("missing value after", a);
      const char* v = argv[++i];
      if (!strcmp(a, "--size")) {
        const char* why = nullptr;
        if (!parseSize(v, &width, &height, &why)) return badUsage(why, v);
      } else if (!strcmp(a, "--frame")) {
        framePath = v;
      } else if (!strcmp(a, "--state")) {
        statePath = v;
      } else {
        pngPath = v;
      }
    } else if (a[0] == '-' && a[1] != '\0') {
      return badUsage("unknown option", a);
    } else if (tracePath) {
      return badUsage("more than one TRACE given", a);
    } else {
      tracePath = a;
    }
  }
  if (!tracePath) return badUsage("no TRACE given");
  if (!framePath) return badUsage("--frame FRAME.raw is required");
  if (!statePath) return badUsage("--state STATE.txt is required");
  const std::string outputs[] = {framePath, statePath, pngPath ? pngPath : ""};
  if (outputs[0] == outputs[1] || outputs[0] == outputs[2] || outputs[1] == outputs[2])
    return badUsage("--frame, --state and --png must name different files");

  // Read and check the whole trace before anything is run or written.
  std::string text;
  if (!readWholeFile(tracePath, &text)) {
    fprintf(stderr, "%s: %s: cannot read: %s\n", tool, tracePath, strerror(errno));
    return 2;
  }
  std::vector<TraceFrame> frames;
  TraceError error{};
  if (!parseTrace(text.data(), text.size(), &frames, &error)) {
    if (error.field)
      fprintf(stderr, "%s: %s:%zu: %s: '%s'\n", tool, tracePath, error.line, error.what,
              printable(error.field, error.fieldLength).c_str());
    else
      fprintf(stderr, "%s: %s:%zu: %s\n", tool, tracePath, error.line, error.what);
    return 2;
  }

  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  setRandomState(randomStartState);
  web.init(width, height);
  uint32_t elapsedMs = 0;  // frame n is at n * 16 ms, wrapping as the clock would
  for (const TraceFrame& frame : frames) {
    spectrum[12] = frame.spectrum12;
    spectrum[500] = frame.spectrum500;
    web.render(pixels.data(), spectrum, static_cast<int32_t>(elapsedMs), frame.visualMode);
    elapsedMs += 16;
  }

  PendingFile files[3] = {};
  const int count = pngPath ? 3 : 2;
  std::string why;
  int failed = -1;
  for (int i = 0; i < count && failed < 0; ++i) {
    if (!beginFile(&files[i], outputs[i])) {
      why = strerror(errno);
      failed = i;
      break;
    }
    if (i == 0) writeFrameRaw(files[i].file, pixels.data(), pixels.size());
    if (i == 1) writeState(files[i].file, web, randomState());
    if (i == 2 && !writePng(files[i].file, pixels.data(), width, height, &why)) failed = i;
    if (failed < 0 && !finishFile(&files[i])) {
      why = strerror(errno);
      failed = i;
    }
  }
  for (int i = 0; i < count && failed < 0; ++i) {
    if (!commitFile(&files[i])) {
      why = strerror(errno);
      failed = i;
    }
  }
  if (failed >= 0) {
    fprintf(stderr, "%s: %s: cannot write: %s\n", tool, outputs[failed].c_str(), why.c_str());
    for (int i = 0; i < count; ++i) {
      discardFile(&files[i]);
      // Outputs already renamed into place belong to this failed run too.
      if (i < failed && files[i].tempPath.empty()) remove(outputs[i].c_str());
    }
    return 1;
  }
  return 0;
}
