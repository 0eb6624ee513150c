/*
 * Implements the four outputs behind one CaptureSink: sink_open resets the sink and opens the
 * configured kind, sink_write sends each frame, sink_finish completes the output under its final
 * name and sink_abort removes what was written. A video pipes frames, converted to YUV 4:2:0 when
 * the command asks for it, to an encoder child that writes the temporary file itself. Raw output
 * appends words to one pending file or device, and frames become one PNG each, written pending and
 * renamed. Every failure goes to the run through captureFail.
 */
#include "sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "capture_run.h"
#include "png_frame.h"
#include "video_command.h"
#include "yuv_frame.h"

namespace {

// Shared message buffer for the lower layers; each failure is copied into the run's failure at
// once, so one buffer serves every call.
char error[768];

size_t frameBytes(const CaptureSink* sink) {
  // Four bytes per 0x00RRGGBB word: a 1280x720 frame is 3,686,400 bytes.
  return static_cast<size_t>(sink->width) * static_cast<size_t>(sink->height) * 4;
}

bool openVideo(CaptureSink* sink, const CaptureConfig& config, const char* musicPath) {
  if (!pending_create(&sink->file, config.outputPath, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  // The encoder opens the file by name itself.
  pending_close_fd(&sink->file);

  static VideoCommand command;
  if (!video_command(&command, config, musicPath, sink->file.tempPath, config.outputPath, sink->width,
                     sink->height, error, sizeof error)) {
    captureFail("%s", error);
    pending_discard(&sink->file);
    return false;
  }
  sink->videoFrameBytes = command.frameBytes;
  if (command.frames == VideoFrames::yuv420p) {
    sink->yuv = static_cast<uint8_t*>(malloc(command.frameBytes));
    if (!sink->yuv) {
      captureFail("out of memory");
      pending_discard(&sink->file);
      return false;
    }
  }
  // From here on the YUV buffer is kept for sink_write and freed by sink_finish or sink_abort.
  if (!child_start(&sink->encoder, command.argv[0], const_cast<char* const*>(command.argv), error,
                   sizeof error)) {
    captureFail("%s", error);
    pending_discard(&sink->file);
    free(sink->yuv);
    sink->yuv = nullptr;
    return false;
  }
  return true;
}

bool openRaw(CaptureSink* sink, const CaptureConfig& config) {
  struct stat info;
  // A device or a pipe (/dev/null, a fifo) is written as it is: there is no
  // half-written file to keep away from its name.
  if (stat(config.outputPath, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
    sink->file.fd = open(config.outputPath, O_WRONLY | O_CLOEXEC);
    sink->file.tempPath[0] = 0;
    snprintf(sink->file.finalPath, sizeof sink->file.finalPath, "%s", config.outputPath);
    if (sink->file.fd < 0) {
      captureFail("cannot write '%s': %s", config.outputPath, strerror(errno));
      return false;
    }
    return true;
  }
  if (!pending_create(&sink->file, config.outputPath, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  return true;
}

bool openFrames(CaptureSink* sink, const CaptureConfig& config) {
  const size_t length = strlen(config.outputPath);
  // The 16 spare bytes leave room for the '/NNNNNN.png' that each frame's path adds.
  if (length == 0 || length + 16 >= sizeof sink->folder) {
    captureFail("cannot write frames to '%s': bad folder name", config.outputPath);
    return false;
  }
  memcpy(sink->folder, config.outputPath, length + 1);
  // Only a folder made here is removed on abort; an existing one keeps its other files.
  if (mkdir(sink->folder, 0777) == 0) {
    sink->madeFolder = true;
  } else if (errno != EEXIST) {
    captureFail("cannot make folder '%s': %s", sink->folder, strerror(errno));
    return false;
  }
  struct stat info;
  if (stat(sink->folder, &info) != 0 || !S_ISDIR(info.st_mode)) {
    captureFail("cannot write frames to '%s': not a folder", sink->folder);
    return false;
  }
  if (access(sink->folder, W_OK) != 0) {
    captureFail("cannot write frames to '%s': %s", sink->folder, strerror(errno));
    return false;
  }
  sink->rows = static_cast<const unsigned char**>(calloc(sink->height, sizeof *sink->rows));
  if (!sink->rows) {
    captureFail("out of memory");
    return false;
  }
  return true;
}

bool writeAll(int fd, const void* data, size_t size, const char* name) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      // An interrupted write is retried unless a stop was asked for, in which case it fails as
      // 'interrupted'.
      if (errno == EINTR && !captureStopRequested()) continue;
      captureFail("cannot write '%s': %s", name,
                  errno == EINTR ? "interrupted" : strerror(errno));
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void framePath(char* out, size_t size, const CaptureSink* sink, int64_t frame) {
  // Six digits with zero fill: frame 42 is '000042.png', so names sort in frame order up to
  // 999999.
  snprintf(out, size, "%s/%06lld.png", sink->folder, static_cast<long long>(frame));
}

// A run that does not finish takes its frames back with it, and the folder
// too when it made it: a partial sequence would pass for a whole one.
void removeFrames(CaptureSink* sink) {
  char path[PATH_MAX + 16];
  // Frames are written in order from 0, so framesWritten counts exactly the files to remove.
  for (int64_t frame = 0; frame < sink->framesWritten; ++frame) {
    framePath(path, sizeof path, sink, frame);
    unlink(path);
  }
  sink->framesWritten = 0;
  if (sink->madeFolder) rmdir(sink->folder);
  sink->madeFolder = false;
}

bool writeFrame(CaptureSink* sink, const uint32_t* pixels, int64_t frame) {
  char path[PATH_MAX + 16];
  framePath(path, sizeof path, sink, frame);
  PendingFile file;
  if (!pending_create(&file, path, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  FILE* out = fdopen(file.fd, "wb");
  if (!out) {
    captureFail("cannot write '%s': %s", path, strerror(errno));
    pending_discard(&file);
    return false;
  }
  // The FILE owns the descriptor now: fclose closes it, and neither commit nor discard must close
  // it again.
  file.fd = -1;  // the stream owns it now
  const bool written = png_write_frame(out, pixels, sink->width, sink->height, sink->rows, error,
                                       sizeof error);
  const bool closed = fclose(out) == 0;
  if (!written || !closed) {
    // When the PNG was written but fclose failed, errno from fclose becomes the message; otherwise
    // png_write_frame's own message stands.
    if (written) snprintf(error, sizeof error, "%s", strerror(errno));
    captureFail("cannot write '%s': %s", path, error);
    pending_discard(&file);
    return false;
  }
  if (!pending_commit(&file, error, sizeof error)) {
    captureFail("%s", error);
    return false;
  }
  sink->framesWritten = frame + 1;
  return true;
}

}  // namespace

bool sink_open(CaptureSink* sink, const CaptureConfig& config, const char* musicPath, int width,
               int height) {
  *sink = CaptureSink{};
  sink->kind = config.output;
  sink->width = width;
  sink->height = height;
  // Every handle is marked closed first, so sink_abort is harmless wherever the open step stopped.
  sink->file.fd = -1;
  sink->encoder.pid = 0;
  sink->encoder.input = -1;
  sink->encoder.log = -1;
  bool ok = true;
  switch (sink->kind) {
    case CaptureOutput::video: ok = openVideo(sink, config, musicPath); break;
    case CaptureOutput::raw: ok = openRaw(sink, config); break;
    case CaptureOutput::frames: ok = openFrames(sink, config); break;
    case CaptureOutput::none: break;
  }
  sink->open = ok;
  return ok;
}

bool sink_write(CaptureSink* sink, const uint32_t* pixels, int64_t frame) {
  if (!sink->open) {
    captureFail("output is not open");
    return false;
  }
  switch (sink->kind) {
    case CaptureOutput::video:
      if (sink->yuv) yuv_frame_convert(pixels, sink->width, sink->height, captureRun.config.scale, sink->yuv);
      if (!child_write(&sink->encoder, sink->yuv ? static_cast<const void*>(sink->yuv) : pixels,
                       sink->videoFrameBytes, captureRun.config.stop, error, sizeof error)) {
        // An 'interrupted' from the child layer is passed on bare; other messages get an 'ffmpeg'
        // prefix, as in 'ffmpeg stopped reading frames and exited with status 1'.
        if (strcmp(error, "interrupted") == 0)
          captureFail("interrupted");
        else
          captureFail("ffmpeg %s", error);
        return false;
      }
      return true;
    // Raw frames are the words as they are, width*height*4 bytes each; the frame index is not
    // used.
    case CaptureOutput::raw: return writeAll(sink->file.fd, pixels, frameBytes(sink), sink->file.finalPath);
    case CaptureOutput::frames: return writeFrame(sink, pixels, frame);
    case CaptureOutput::none: return true;
  }
  return true;
}

bool sink_finish(CaptureSink* sink) {
  if (!sink->open) return false;
  bool ok = true;
  switch (sink->kind) {
    case CaptureOutput::video:
      if (!child_finish(&sink->encoder, captureRun.config.stop, error, sizeof error)) {
        if (strcmp(error, "interrupted") == 0)
          captureFail("interrupted");
        else
          captureFail("ffmpeg %s", error);
        ok = false;
      } else if (!pending_commit(&sink->file, error, sizeof error)) {
        captureFail("%s", error);
        ok = false;
      }
      break;
    case CaptureOutput::raw:
      // An empty tempPath marks a device or pipe opened directly, which is only closed.
      if (sink->file.tempPath[0]) {
        ok = pending_commit(&sink->file, error, sizeof error);
        if (!ok) captureFail("%s", error);
      } else {
        pending_close_fd(&sink->file);
      }
      break;
    case CaptureOutput::frames:
    case CaptureOutput::none: break;
  }
  // A failed finish also aborts, killing the encoder and removing the temporary file.
  if (!ok) sink_abort(sink);
  free(sink->rows);
  sink->rows = nullptr;
  free(sink->yuv);
  sink->yuv = nullptr;
  sink->open = false;
  return ok;
}

void sink_abort(CaptureSink* sink) {
  child_kill(&sink->encoder);
  pending_discard(&sink->file);
  // PNG frames are removed only while the sink is open, so an abort after a finished frames run
  // keeps them.
  if (sink->open && sink->kind == CaptureOutput::frames) removeFrames(sink);
  free(sink->rows);
  sink->rows = nullptr;
  free(sink->yuv);
  sink->yuv = nullptr;
  sink->open = false;
}
