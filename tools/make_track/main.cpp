// nani-make-track [--seconds N] OUTPUT.ogg
//
// Writes the show's demo track: the same bytes on every run. The file appears
// under its name only when it is complete; an existing file is never touched.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pending_file.h"
#include "tool_cli.h"
#include "track_synth.h"
#include "vorbis_writer.h"

namespace {

const int mostSeconds = 3600;
// The stream's serial number, fixed so the file is reproducible ("nani").
const int streamSerial = 0x6E616E69;
const float qualityLevel = 0.5f;

const ToolCli cli = {"nani-make-track", "[--seconds N] OUTPUT.ogg",
                     "Writes the show's demo track, an Ogg Vorbis file: the same bytes on every run.\n"
                     "\n"
                     "  --seconds N    the first N seconds, 1..3600 (default: the whole form,\n"
                     "                 which loops seamlessly)\n"
                     "  -h, --help     this text\n"
                     "  -V, --version  the version\n"
                     "\n"
                     "OUTPUT must be new, and end in .ogg or .oga if it has an ending at all; the\n"
                     "file appears only once it is complete.\n"};

// The track is Ogg Vorbis whatever it is called, so a name whose ending
// promises another format (".mp3", ".wav") would mislead every program that
// picks a decoder by it; a name with no ending promises nothing.
bool endingSaysAnotherFormat(const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  const char* dot = std::strrchr(base, '.');
  if (!dot || dot == base) return false;
  return strcasecmp(dot, ".ogg") != 0 && strcasecmp(dot, ".oga") != 0;
}

}  // namespace

int main(int argc, char** argv) {
  static const option longOptions[] = {{"seconds", required_argument, nullptr, 's'}, {}};
  int seconds = 0;  // the whole form
  int status = 0;
  for (int c; (c = toolNextOption(cli, argc, argv, longOptions, &status)) != -1;) {
    if (c == toolStop) return status;
    if (c == 's' && !parseWhole(optarg, 1, mostSeconds, &seconds))
      return toolUsageError(cli, "--seconds '%s': give a whole number of seconds from 1 to %d", optarg, mostSeconds);
  }
  if (optind == argc) return toolUsageError(cli, "no output file given");
  if (argc - optind > 1) return toolUsageError(cli, "more than one output file given: '%s'", argv[optind + 1]);
  const char* output = argv[optind];
  if (endingSaysAnotherFormat(output))
    return toolUsageError(cli, "'%s': the track is Ogg Vorbis, so its name must end in .ogg", output);

  // Written under a temporary name and moved into place only when complete,
  // and then only if no file has taken the name in the meantime; an
  // interrupted run takes its temporary file away with it.
  pendingRemoveOnSignal();
  PendingFile file;
  char error[PATH_MAX + 256];
  if (!pendingCreate(&file, output, pendingKeepExisting, error, sizeof error)) {
    std::fprintf(stderr, "nani-make-track: %s\n", error);
    return 1;
  }
  // The writer opens the temporary file again by name; this descriptor stays
  // open for the commit's checks.
  VorbisWriter* writer = vorbisWriterOpen(file.tempPath, trackRate, 2, qualityLevel, streamSerial);
  if (!writer) {
    std::fprintf(stderr, "nani-make-track: cannot write '%s': %s\n", output, std::strerror(errno));
    pendingDiscard(&file);
    return 1;
  }
  errno = 0;  // so that a failed write's reason is not mistaken for an older one
  TrackSynth* synth = trackSynthCreate(0);
  std::vector<float> block(2 * 4096);
  bool ok = synth != nullptr;
  const int64_t total = seconds ? int64_t(seconds) * trackRate : trackFormFrames;
  for (int64_t done = 0; ok && done < total;) {
    const int n = int(std::min<int64_t>(4096, total - done));
    trackSynthRender(synth, block.data(), n);
    ok = vorbisWriterWrite(writer, block.data(), n);
    done += n;
  }
  trackSynthDestroy(synth);
  const int writeError = ok ? 0 : errno;
  ok = vorbisWriterClose(writer) && ok;
  if (!ok) {
    const int reason = writeError ? writeError : errno;
    std::fprintf(stderr, "nani-make-track: cannot write '%s': %s\n", output,
                 reason ? std::strerror(reason) : "the encoder failed");
    pendingDiscard(&file);
    return 1;
  }
  if (!pendingCommit(&file, error, sizeof error)) {
    std::fprintf(stderr, "nani-make-track: %s\n", error);
    return 1;
  }
  return 0;
}
