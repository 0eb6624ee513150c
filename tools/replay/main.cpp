// nani-replay: runs the line-web effect over a recorded trace of spectrum
// values and modes, exactly as the show would, and writes the final frame and
// the effect's state, so that runs can be compared to the bit.
//
//   nani-replay [--size WxH] TRACE --frame FRAME.raw --state STATE.txt [--png FILE]
//
// The trace is read as a stream, so it may be of any length; a side of the
// picture is at most 8192 pixels. Outputs are replaced only once all of them
// are complete; an existing FIFO or device is written into instead.
//
// Exit status: 0 done; 2 bad command line or trace (nothing written);
// 1 an output could not be written (nothing left behind, the files already
// there untouched).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effect/spectrum_frame.h"
#include "effect/line_web.h"
#include "effect/random.h"
#include "formats/png_frame.h"
#include "formats/trace.h"
#include "file_checks.h"
#include "outputs.h"
#include "pending_file.h"
#include "tool_cli.h"

namespace {

constexpr const char* tool = "nani-replay";
// Each side: 8192 x 8192 is a 256 MiB frame buffer, and the effect's work per
// frame grows with the side, so a larger picture would not finish in useful time.
constexpr int64_t maxSide = 8192;

const ToolCli cli = {tool, "[--size WxH] TRACE --frame FRAME.raw --state STATE.txt [--png FILE]",
                     "Runs the line web over a trace of spectra and modes, as the show would, and\n"
                     "writes the last frame and the effect's state, to compare runs to the bit.\n"
                     "\n"
                     "  TRACE          a regular file of 'MODE S12 S500' lines, one frame a line\n"
                     "  --size WxH     picture size, each side 1..8192 (default 1024x768)\n"
                     "  --frame FILE   the last frame, raw 0x00RRGGBB words, little-endian\n"
                     "  --state FILE   the effect's fields as text\n"
                     "  --png FILE     the last frame as a PNG\n"
                     "  -h, --help     this text\n"
                     "  -V, --version  the version\n"
                     "\n"
                     "Exit status: 0 done; 1 an output could not be written; 2 a bad command line\n"
                     "or trace. Outputs replace older files only once all are complete.\n"};

int badUsage(const char* message, const char* detail = nullptr) {
  if (detail) return toolUsageError(cli, "%s: '%s'", message, detail);
  return toolUsageError(cli, "%s", message);
}

bool parseSize(const char* text, int32_t* width, int32_t* height, const char** why) {
  *why = "--size must be WxH, two positive integers";
  const char* x = strchr(text, 'x');
  if (!x || x == text || x - text > 32) return false;
  char side[33];
  memcpy(side, text, static_cast<size_t>(x - text));
  side[x - text] = 0;
  // Read far past the limit, to tell a size too large from one mistyped.
  constexpr int64_t readable = int64_t{1} << 40;
  int64_t w = 0, h = 0;
  if (!parseDecimal(side, 0, 1, readable, &w) || !parseDecimal(x + 1, 0, 1, readable, &h)) return false;
  if (w > maxSide || h > maxSide) {
    *why = "--size is too large: each side at most 8192";
    return false;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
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

// The effect is 16 KB and the buffer up to 256 MiB: one of each per run.
LineWeb web;
SpectrumFrame spectrum;

}  // namespace

int main(int argc, char** argv) {
  const char* tracePath = nullptr;
  const char* framePath = nullptr;
  const char* statePath = nullptr;
  const char* pngPath = nullptr;
  int32_t width = 1024, height = 768;

  static const option longOptions[] = {{"size", required_argument, nullptr, 's'},
                                       {"frame", required_argument, nullptr, 'f'},
                                       {"state", required_argument, nullptr, 't'},
                                       {"png", required_argument, nullptr, 'p'},
                                       {}};
  int status = 0;
  for (int c; (c = toolNextOption(cli, argc, argv, longOptions, &status)) != -1;) {
    if (c == toolStop) return status;
    if (c == 's') {
      const char* why = nullptr;
      if (!parseSize(optarg, &width, &height, &why)) return badUsage(why, optarg);
    }
    if (c == 'f') framePath = optarg;
    if (c == 't') statePath = optarg;
    if (c == 'p') pngPath = optarg;
  }
  if (optind < argc) tracePath = argv[optind];
  if (optind + 1 < argc) return badUsage("more than one TRACE given", argv[optind + 1]);
  if (!tracePath) return badUsage("no TRACE given");
  if (!framePath) return badUsage("--frame FRAME.raw is required");
  if (!statePath) return badUsage("--state STATE.txt is required");
  const char* outputs[] = {framePath, statePath, pngPath};
  const int count = pngPath ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    // By identity, not by spelling: "f.raw", "./f.raw" and a link to it are one file.
    if (filesSame(outputs[i], tracePath)) return badUsage("an output names the trace itself", outputs[i]);
    for (int j = 0; j < i; ++j)
      if (filesSame(outputs[i], outputs[j]))
        return badUsage("--frame, --state and --png must name different files", outputs[i]);
  }

  // The trace is read and run as it comes, in a fixed amount of memory; a bad
  // line stops the run before anything is written.
  char why[PATH_MAX + 256];
  const int trace = inputOpenRegular(tracePath, why, sizeof why);
  if (trace < 0) {
    fprintf(stderr, "%s: %s\n", tool, why);
    return 2;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  setRandomState(randomStartState);
  web.init(width, height);
  uint32_t elapsedMs = 0;  // frame n is at n * 16 ms, wrapping as the clock would
  static TraceReader reader;
  traceReaderInit(&reader);
  std::vector<TraceFrame> frames;
  static char chunk[65536];
  bool more = true, ok = true;
  while (ok && more) {
    const ssize_t n = read(trace, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fprintf(stderr, "%s: cannot read '%s': %s\n", tool, tracePath, strerror(errno));
      close(trace);
      return 2;
    }
    more = n > 0;
    frames.clear();
    ok = more ? traceReaderFeed(&reader, chunk, static_cast<size_t>(n), &frames) : traceReaderFinish(&reader, &frames);
    for (const TraceFrame& frame : frames) {
      spectrum[12] = frame.spectrum12;
      spectrum[500] = frame.spectrum500;
      web.render(pixels.data(), spectrum, static_cast<int32_t>(elapsedMs), frame.visualMode);
      elapsedMs += 16;
    }
  }
  close(trace);
  if (!ok) {
    const TraceError& error = reader.error;
    if (error.field)
      fprintf(stderr, "%s: %s:%zu: %s: '%s'\n", tool, tracePath, error.line, error.what,
              printable(error.field, error.fieldLength).c_str());
    else
      fprintf(stderr, "%s: %s:%zu: %s\n", tool, tracePath, error.line, error.what);
    return 2;
  }

  // Every output is written and checked under a temporary name first; only
  // then are they moved into place, so a failure leaves the user's files as
  // they were.
  pendingRemoveOnSignal();
  static PendingFile files[3];
  for (PendingFile& file : files) {
    file.fd = -1;
    file.tempPath[0] = 0;
  }
  int failed = -1;
  for (int i = 0; i < count && failed < 0; ++i) {
    if (!pendingCreate(&files[i], outputs[i], pendingStreamable, why, sizeof why)) {
      failed = i;
      break;
    }
    bool written = false;
    if (FILE* f = fdopen(dup(files[i].fd), "wb")) {
      char pngWhy[256] = "";
      errno = 0;  // so that the first failed write's reason is the one kept
      if (i == 0) writeFrameRaw(f, pixels.data(), pixels.size());
      if (i == 1) writeState(f, web, randomState());
      written = i < 2 || writePngFrame(f, pixels.data(), width, height, pngWhy, sizeof pngWhy);
      const bool flushed = !ferror(f) && fflush(f) == 0;
      const int saved = errno;
      written = fclose(f) == 0 && flushed && written;
      if (!written)
        snprintf(why, sizeof why, "cannot write '%s': %s", outputs[i],
                 pngWhy[0] ? pngWhy
                           : strerror(saved   ? saved
                                      : errno ? errno
                                              : EIO));
    } else {
      snprintf(why, sizeof why, "cannot write '%s': %s", outputs[i], strerror(errno));
    }
    if (!written) failed = i;
  }
  for (int i = 0; i < count && failed < 0; ++i)
    if (!pendingCommit(&files[i], why, sizeof why)) failed = i;
  if (failed >= 0) {
    fprintf(stderr, "%s: %s\n", tool, why);
    for (PendingFile& file : files) pendingDiscard(&file);
    return 1;
  }
  return 0;
}
