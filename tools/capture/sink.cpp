// nani-capture's output (capture_sink.h): the pictures to an ffmpeg child
// process with the music fed beside them, to PNG files or to a raw file,
// each under a temporary name until it is complete (pending_file.h).
#include "capture_sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture_run.h"
#include "child_process.h"
#include "formats/png_frame.h"
#include "music_feed.h"
#include "pending_file.h"
#include "pending_folder.h"
#include "video_command.h"
#include "yuv_frame.h"

namespace {

// One record holds the state of every kind of output; only the members for `kind` are filled, but
// sinkAbort calls the cleanup of all of them, so the unused ones keep the values sinkOpen gives
// them.
struct CaptureSink {
  CaptureOutput kind;
  int width, height;
  bool open;
  PendingFile file;      // video and raw
  ChildProcess encoder;  // video
  MusicFeed music;       // video: the soundtrack into the encoder
  PendingFolder frames;  // frames
  int64_t framesWritten;
  size_t videoFrameBytes;  // written to the encoder per picture
  uint8_t* yuv;            // the converted picture, when the video takes yuv420p
};

// The single sink behind the captureSink functions at the end.
CaptureSink theSink;

// Shared message buffer: helpers fill it, captureFail reports it, and writeFrame also writes into
// it directly.
char error[768];

void sinkAbort(CaptureSink* sink);

// Four bytes per pixel, one 32-bit word each: 320x200 makes 256000 bytes a frame in the raw file.
size_t frameBytes(const CaptureSink* sink) {
  return static_cast<size_t>(sink->width) * static_cast<size_t>(sink->height) * 4;
}

bool openVideo(CaptureSink* sink, const CaptureConfig& config, const std::vector<std::string>& music) {
  // A video cannot go into a FIFO or device: the encoder seeks back to finish it.
  if (!pendingCreate(&sink->file, config.outputPath, pendingReplace, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  // The encoder opens the file by name itself.
  pendingCloseFd(&sink->file);

  // Static keeps this large record off the stack; its argv points into its own text fields, so it
  // must stay where it is while childStart uses it.
  static VideoCommand command;
  if (!videoCommand(&command, config, sink->file.tempPath, config.outputPath, sink->width, sink->height, error,
                    sizeof error)) {
    captureFail("%s", error);
    pendingDiscard(&sink->file);
    return false;
  }
  // Bytes per picture as the command chose them: the yuv420p size at the run's scale, or width *
  // height * 4 for the master.
  sink->videoFrameBytes = command.frameBytes;
  if (command.frames == VideoFrames::yuv420p) {
    // A conversion buffer only for yuv420p; for bgr0 `yuv` stays null, as sinkOpen zeroed it, and
    // sinkWrite sends the pixels unchanged.
    sink->yuv = static_cast<uint8_t*>(malloc(command.frameBytes));
    if (!sink->yuv) {
      captureFail("out of memory");
      pendingDiscard(&sink->file);
      return false;
    }
  }
  // Each failure from here undoes what the steps before it set up, in reverse order: the encoder,
  // the pending file and the yuv buffer.
  if (!childStart(&sink->encoder, command.argv[0], const_cast<char* const*>(command.argv), error, sizeof error, true)) {
    captureFail("%s", error);
    pendingDiscard(&sink->file);
    free(sink->yuv);
    sink->yuv = nullptr;
    return false;
  }
  // The feed's thread owns the music's pipe from here on.
  const int musicFd = sink->encoder.second;
  sink->encoder.second = -1;
  // The feed gets the planned frame count converted by musicFeedFrames and the run's stop flag, so
  // it can end with the recording.
  if (!musicFeedStart(&sink->music, music, musicFeedFrames(config.plannedFrames, config.fps), musicFd, config.stop,
                      error, sizeof error)) {
    captureFail("%s", error);
    childKill(&sink->encoder);
    pendingDiscard(&sink->file);
    free(sink->yuv);
    sink->yuv = nullptr;
    return false;
  }
  return true;
}

bool openRaw(CaptureSink* sink, const CaptureConfig& config) {
  // A device or a pipe (a FIFO) is written as it is: there is no half-written
  // file to keep away from its name.
  if (!pendingCreate(&sink->file, config.outputPath, pendingStreamable, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  return true;
}

bool openFrames(CaptureSink* sink, const CaptureConfig& config) {
  if (!pendingFolderCreate(&sink->frames, config.outputPath, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  return true;
}

// Loops because write may take only part of the data; an EINTR is retried unless a stop was
// requested, in which case it is reported as "interrupted".
bool writeAll(int fd, const void* data, size_t size, const char* name) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR && !captureStopRequested()) continue;
      captureFail("cannot write '%s': %s", name, errno == EINTR ? "interrupted" : strerror(errno));
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeFrame(CaptureSink* sink, const uint32_t* pixels, int64_t frame) {
  char name[32], path[PATH_MAX + 32];
  // Six zero-padded digits keep the names in frame order: frame 42 becomes 000042.png. The file is
  // made in the temporary folder; messages name the final path.
  snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
  snprintf(path, sizeof path, "%s/%s", sink->frames.finalPath, name);  // for messages
  char temp[PATH_MAX + 32];
  snprintf(temp, sizeof temp, "%s/%s", sink->frames.tempPath, name);
  // O_EXCL refuses an existing file, so writing the same frame number twice fails rather than
  // overwriting it.
  const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    captureFail("cannot write '%s': %s", path, strerror(errno));
    if (fd >= 0) close(fd);
    return false;
  }
  const bool written = writePngFrame(out, pixels, sink->width, sink->height, error, sizeof error);
  const bool closed = fclose(out) == 0;
  if (!written || !closed) {
    // When the PNG was written but fclose failed, `error` holds no message of its own, so errno's
    // text is put there.
    if (written) snprintf(error, sizeof error, "%s", strerror(errno));
    captureFail("cannot write '%s': %s", path, error);
    return false;
  }
  // Counts frames through the last one written, frame numbers starting at 0.
  sink->framesWritten = frame + 1;
  return true;
}

bool sinkOpen(CaptureSink* sink, const CaptureConfig& config, const std::vector<std::string>& music, int width,
              int height) {
  *sink = CaptureSink{};
  sink->kind = config.output;
  sink->width = width;
  sink->height = height;
  sink->file.fd = -1;
  sink->encoder.pid = 0;
  sink->encoder.input = -1;
  sink->encoder.second = -1;
  sink->encoder.log = -1;
  bool ok = true;
  switch (sink->kind) {
    case CaptureOutput::video: ok = openVideo(sink, config, music); break;
    case CaptureOutput::raw: ok = openRaw(sink, config); break;
    case CaptureOutput::frames: ok = openFrames(sink, config); break;
    // No output opens nothing and still counts as open, so each write and the finish succeed
    // without writing.
    case CaptureOutput::none: break;
  }
  // After a failed open the sink stays closed: sinkWrite refuses and sinkFinish returns false.
  sink->open = ok;
  return ok;
}

bool sinkWrite(CaptureSink* sink, const uint32_t* pixels, int64_t frame) {
  if (!sink->open) {
    captureFail("output is not open");
    return false;
  }
  switch (sink->kind) {
    case CaptureOutput::video:
      // The picture is converted at the run's scale into the buffer of videoFrameBytes bytes; the
      // master sends the pixels themselves.
      if (sink->yuv) yuvFrameConvert(pixels, sink->width, sink->height, captureRun.config.scale, sink->yuv);
      if (!childWrite(&sink->encoder, sink->yuv ? static_cast<const void*>(sink->yuv) : pixels, sink->videoFrameBytes,
                      captureRun.config.stop, error, sizeof error)) {
        // "interrupted" is reported as it is; any other encoder error gets the "ffmpeg" prefix.
        if (strcmp(error, "interrupted") == 0)
          captureFail("interrupted");
        else
          captureFail("ffmpeg %s", error);
        return false;
      }
      return true;
    case CaptureOutput::raw: return writeAll(sink->file.fd, pixels, frameBytes(sink), sink->file.finalPath);
    case CaptureOutput::frames: return writeFrame(sink, pixels, frame);
    case CaptureOutput::none: return true;
  }
  return true;
}

bool sinkFinish(CaptureSink* sink) {
  // A sink that never opened, or has already finished, cannot finish.
  if (!sink->open) return false;
  bool ok = true;
  switch (sink->kind) {
    case CaptureOutput::video:
      // The encoder first: once the pictures end it takes what music it
      // still needs and stops reading, which ends the feed.
      if (!childFinish(&sink->encoder, captureRun.config.stop, error, sizeof error)) {
        if (strcmp(error, "interrupted") == 0)
          captureFail("interrupted");
        else
          captureFail("ffmpeg %s", error);
        ok = false;
      } else if (!musicFeedFinish(&sink->music, error, sizeof error)) {
        captureFail("%s", error);
        ok = false;
      } else if (!pendingCommit(&sink->file, error, sizeof error)) {
        captureFail("%s", error);
        ok = false;
      }
      break;
    case CaptureOutput::raw:
      ok = pendingCommit(&sink->file, error, sizeof error);
      if (!ok) captureFail("%s", error);
      break;
    case CaptureOutput::frames:
      ok = pendingFolderCommit(&sink->frames, error, sizeof error);
      if (!ok) captureFail("%s", error);
      break;
    case CaptureOutput::none: break;
  }
  // Any failure kills the encoder and discards the temporary file or folder.
  if (!ok) sinkAbort(sink);
  free(sink->yuv);
  sink->yuv = nullptr;
  sink->open = false;
  return ok;
}

void sinkAbort(CaptureSink* sink) {
  // The encoder gone, the feed's writes fail and it ends.
  childKill(&sink->encoder);
  // Its result is ignored: the run is already failing, and only the message buffer is overwritten.
  musicFeedFinish(&sink->music, error, sizeof error);
  pendingDiscard(&sink->file);
  pendingFolderDiscard(&sink->frames);
  free(sink->yuv);
  sink->yuv = nullptr;
  sink->open = false;
}

}  // namespace

bool captureSinkOpen(const CaptureConfig& config, const std::vector<std::string>& music, int width, int height) {
  return sinkOpen(&theSink, config, music, width, height);
}
bool captureSinkWrite(const uint32_t* pixels, int64_t frame) { return sinkWrite(&theSink, pixels, frame); }
bool captureSinkFinish() { return sinkFinish(&theSink); }
void captureSinkAbort() { sinkAbort(&theSink); }
