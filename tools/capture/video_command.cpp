#include "video_command.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio_format.h"
#include "yuv_frame.h"

namespace {

// Duration of `frames` frames at `fps` in seconds, to the microsecond, for the
// encoder's cut: rounded to nearest, which stays far from a frame's edge.
void formatDuration(char* out, size_t size, int64_t frames, int fps) {
  const int64_t micros = (frames * 1000000 + fps / 2) / fps;
  snprintf(out, size, "%lld.%06lld", static_cast<long long>(micros / 1000000),
           static_cast<long long>(micros % 1000000));
}

bool endsWith(const char* name, const char* ending) {
  const size_t length = strlen(name), n = strlen(ending);
  return length >= n && strcasecmp(name + length - n, ending) == 0;
}

struct Args {
  const char** argv;
  int count;
  void add(const char* arg) { argv[count++] = arg; }
  void add(std::initializer_list<const char*> args) {
    for (const char* arg : args) add(arg);
  }
};

}  // namespace

const char* captureContainer(const char* name) {
  if (endsWith(name, ".mp4")) return "mp4";
  if (endsWith(name, ".mkv")) return "matroska";
  if (endsWith(name, ".mov")) return "mov";
  return nullptr;
}

bool videoCommand(VideoCommand* command, const CaptureConfig& config, const char* outputPath, const char* finalName,
                  int width, int height, char* error, size_t errorSize) {
  const bool master = config.master;
  const char* container = captureContainer(finalName);
  if (!container) {
    snprintf(error, errorSize, "'%s' names no video container: end it in .mp4, .mkv or .mov", finalName);
    return false;
  }
  const bool matroska = strcmp(container, "matroska") == 0;
  command->frames = master ? VideoFrames::bgr0 : VideoFrames::yuv420p;
  if (master) {
    command->frameWidth = width;
    command->frameHeight = height;
    command->frameBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  } else {
    if (!yuvFrameFits(width, height, config.scale)) {
      snprintf(error, errorSize, "a %dx%d picture cannot be recorded at scale %d", width, height, config.scale);
      return false;
    }
    command->frameWidth = width * config.scale;
    command->frameHeight = height * config.scale;
    command->frameBytes = yuvFrameBytes(width, height, config.scale);
  }

  // "file:" keeps a name with a colon in it from being taken for a protocol.
  snprintf(command->videoOutput, sizeof command->videoOutput, "file:%s", outputPath);
  snprintf(command->size, sizeof command->size, "%dx%d", command->frameWidth, command->frameHeight);
  snprintf(command->fps, sizeof command->fps, "%d", config.fps);
  snprintf(command->musicRate, sizeof command->musicRate, "%d", audioOutputRate);
  snprintf(command->crf, sizeof command->crf, "%d", config.crf);
  formatDuration(command->duration, sizeof command->duration, config.plannedFrames, config.fps);

  Args args{command->argv, 0};
  args.add({config.ffmpegPath ? config.ffmpegPath : "ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", master ? "bgr0" : "yuv420p", "-video_size", command->size, "-framerate",
            command->fps, "-i", "pipe:0"});
  // The music as the show plays it, looped, at the show's rate; both streams
  // are cut to the recorded length (-t is exact; -shortest alone lets the
  // audio run on to the end of its last packet).
  args.add({"-f", "f32le", "-ar", command->musicRate, "-ac", "2", "-i", "pipe:3", "-map", "0:v:0", "-map", "1:a:0"});
  if (master) {
    // RGB as it is, lossless: the words come back to the bit. Its matrix tag
    // is "GBR", i.e. none.
    args.add({"-c:v", "libx264rgb", "-preset", config.preset, "-qp", "0", "-colorspace", "rgb", "-color_primaries",
              yuv_frame_tags.primaries, "-color_trc", yuv_frame_tags.transfer, "-color_range", "pc"});
    // A lossless audio copy of the decoded track too (FLAC is still
    // experimental in MP4 in this ffmpeg, and QuickTime has none; ALAC is
    // native to both).
    args.add({"-c:a", matroska ? "flac" : "alac"});
  } else {
    // The frames arrive in the encoder's own format, so ffmpeg neither scales
    // nor converts; the tags tell players how to turn them back into RGB.
    args.add({"-c:v", "libx264", "-preset", config.preset, "-crf", command->crf, "-color_primaries",
              yuv_frame_tags.primaries, "-color_trc", yuv_frame_tags.transfer, "-colorspace", yuv_frame_tags.matrix,
              "-color_range", yuv_frame_tags.range, "-chroma_sample_location", yuv_frame_tags.chromaLocation});
    args.add({"-c:a", "aac", "-b:a", "192k"});
  }
  args.add({"-t", command->duration, "-shortest"});
  // MP4 and QuickTime put their index first, so a player starts before
  // the whole file has arrived.
  if (matroska)
    args.add({"-f", "matroska"});
  else
    args.add({"-movflags", "+faststart", "-f", container});
  args.add(command->videoOutput);
  args.add(nullptr);
  return true;
}
