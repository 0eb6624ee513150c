// nani-make-track OUTPUT.ogg [--seconds N]
//
// Writes the show's demo track: the same bytes on every run. The file appears
// under its name only when it is complete; an existing file is never touched.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pending_file.h"
#include "track_synth.h"
#include "vorbis_writer.h"

namespace {

const int kMaxSeconds = 3600;
// The stream's serial number, fixed so the file is reproducible ("nani").
const int kSerial = 0x6E616E69;
const float kQuality = 0.5f;

int usage(const char* problem) {
  std::fprintf(stderr,
               "nani-make-track: %s\n"
               "usage: nani-make-track OUTPUT.ogg [--seconds N]\n"
               "  N from 1 to %d; without it the whole form, %.2f s, which loops seamlessly\n",
               problem, kMaxSeconds, double(TRACK_FORM_FRAMES) / TRACK_RATE);
  return 2;
}

bool parseSeconds(const char* text, int* seconds) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 1 || value > kMaxSeconds) return false;
  *seconds = int(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* output = nullptr;
  int seconds = 0;  // the whole form
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds") {
      if (i + 1 >= argc) return usage("--seconds needs a number");
      if (!parseSeconds(argv[++i], &seconds))
        return usage(("not a length in seconds: " + std::string(argv[i])).c_str());
    } else if (!arg.empty() && arg[0] == '-') {
      return usage(("unknown option: " + arg).c_str());
    } else if (output) {
      return usage("more than one output file given");
    } else {
      output = argv[i];
    }
  }
  if (!output || !*output) return usage("no output file given");

  // Written under a temporary name and moved into place only when complete,
  // and then only if no file has taken the name in the meantime; an
  // interrupted run takes its temporary file away with it.
  pending_remove_on_signal();
  PendingFile file;
  char error[PATH_MAX + 256];
  if (!pending_create(&file, output, pendingKeepExisting, error, sizeof error)) {
    std::fprintf(stderr, "nani-make-track: %s\n", error);
    return 1;
  }
  // The writer opens the temporary file again by name; this descriptor stays
  // open for the commit's checks.
  VorbisWriter* writer = vorbis_writer_open(file.tempPath, TRACK_RATE, 2, kQuality, kSerial);
  if (!writer) {
    std::fprintf(stderr, "nani-make-track: cannot write '%s': %s\n", output, std::strerror(errno));
    pending_discard(&file);
    return 1;
  }
  errno = 0;  // so that a failed write's reason is not mistaken for an older one
  TrackSynth* synth = track_synth_create(0);
  std::vector<float> block(2 * 4096);
  bool ok = synth != nullptr;
  const int64_t total = seconds ? int64_t(seconds) * TRACK_RATE : TRACK_FORM_FRAMES;
  for (int64_t done = 0; ok && done < total;) {
    const int n = int(std::min<int64_t>(4096, total - done));
    track_synth_render(synth, block.data(), n);
    ok = vorbis_writer_write(writer, block.data(), n);
    done += n;
  }
  track_synth_destroy(synth);
  const int writeError = ok ? 0 : errno;
  ok = vorbis_writer_close(writer) && ok;
  if (!ok) {
    const int reason = writeError ? writeError : errno;
    std::fprintf(stderr, "nani-make-track: cannot write '%s': %s\n", output,
                 reason ? std::strerror(reason) : "the encoder failed");
    pending_discard(&file);
    return 1;
  }
  if (!pending_commit(&file, error, sizeof error)) {
    std::fprintf(stderr, "nani-make-track: %s\n", error);
    return 1;
  }
  return 0;
}
