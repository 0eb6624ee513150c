// nani-capture: the show played off-line against the capture backend and
// recorded to a video (or to frames). The driver runs unchanged; this file
// only sets the backend up, starts the show and turns the outcome into an
// exit status, since the show itself returns 0 on every way out it takes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_format.h"
#include "audio_source.h"
#include "capture.h"
#include "child_process.h"
#include "driver.h"
#include "file_checks.h"
#include "options.h"
#include "pending_file.h"
#include "music_list.h"
#include "progress.h"
#include "show_length.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int) { stopRequested = 1; }

// No SA_RESTART: a write blocked on a full pipe to the encoder must come back
// so that the run sees the request.
void catchStopSignals() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void onFrame(void* user, int64_t frame, int32_t, const uint32_t*, int, int) {
  progressFrame(static_cast<Progress*>(user), frame);
}

// What the finished output holds: a file's size, a folder's files added up;
// -1 for a FIFO or a device, where what was written is not kept.
int64_t outputBytes(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) return -1;
  if (S_ISREG(info.st_mode)) return info.st_size;
  if (!S_ISDIR(info.st_mode)) return -1;
  DIR* folder = opendir(path);
  if (!folder) return -1;
  int64_t total = 0;
  const int fd = dirfd(folder);
  while (const dirent* entry = readdir(folder))
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) total += info.st_size;
  closedir(folder);
  return total;
}

int fail(const char* message) {
  fprintf(stderr, "nani-capture: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  CaptureOptions options;
  int status = 0;
  if (!parseOptions(argc, argv, &options, &status)) return status;

  CaptureConfig config;
  char ffmpeg[4096];
  if (options.output) {
    // Known before anything is drawn, rather than after a long render.
    if (!captureFindExecutable("ffmpeg", ffmpeg, sizeof ffmpeg))
      return fail("ffmpeg was not found on PATH; install it (Debian package 'ffmpeg') or use --frames DIR");
    config.output = CaptureOutput::video;
    config.outputPath = options.output;
    config.ffmpegPath = ffmpeg;
  } else if (options.framesDir) {
    config.output = CaptureOutput::frames;
    config.outputPath = options.framesDir;
  } else {
    config.output = CaptureOutput::raw;
    config.outputPath = options.rawPath;
  }
  config.musicPath = MUSIC_FILE_NAME;
  // Nothing named and nothing here under the show's name: the installed demo
  // track, when there is one (a missing file is reported under the show's name).
  if (options.music.empty() && access(MUSIC_FILE_NAME, F_OK) != 0 && access(NANI_INSTALLED_TRACK, R_OK) == 0)
    config.musicPath = NANI_INSTALLED_TRACK;
  // The show's own track is its own under any folder, named or not.
  config.ownTrack = options.music.empty() || (options.music.size() == 1 && showOwnTrackName(options.music.front()));
  if (config.ownTrack && !options.music.empty()) config.musicPath = options.music.front();
  config.musicPaths = options.music.data();
  config.musicCount = static_cast<int>(options.music.size());
  config.recursive = options.recursive;
  config.fps = options.fps;
  config.rate = options.rate;
  // The files the show will play; those that cannot be played are named
  // when it opens them, and music that cannot be played at all fails the run.
  std::vector<std::string> files;
  int64_t lengthMs = ownTrackShowMs;
  if (!config.ownTrack) {
    std::vector<MusicListProblem> left;
    musicListExpand(std::vector<std::string>(options.music.begin(), options.music.end()), options.recursive, &files,
                    &left);
    std::vector<const char*> paths;
    for (const std::string& f : files) paths.push_back(f.c_str());
    AudioSource* source = paths.empty()
                              ? nullptr
                              : audioSourceOpenList(
                                    paths.data(), static_cast<int>(paths.size()), audioOutputRate,
                                    [](void* user, const char* path, const AudioFailure& why) {
                                      static_cast<std::vector<MusicListProblem>*>(user)->push_back({path, why});
                                    },
                                    &left);
    if (source) {
      lengthMs = musicShowMs(audioSourceLength(source), audioOutputRate);
      audioSourceClose(source);
    }
    // Named here; when nothing is left to play, the last one is the run's failure.
    const size_t told = source || left.empty() ? left.size() : left.size() - 1;
    for (size_t i = 0; i < told; ++i) {
      char message[PATH_MAX + 512];
      audioProblemMessage(left[i].path.c_str(), left[i].failure, message, sizeof message);
      fprintf(stderr, "nani-capture: %s; left out\n", message);
    }
  } else {
    files.emplace_back(config.musicPath);
  }
  const int64_t wholeShow = showFramesFor(options.fps, options.rate, lengthMs);
  const int64_t wanted = options.secondsMicros ? framesWithin(options.secondsMicros, options.fps) : wholeShow;
  // Longer than the music: it starts again, and the show with it.
  config.loop = !config.ownTrack && wanted > wholeShow;
  // Past the show's own end the driver stops by itself.
  config.frameLimit = wanted < wholeShow || config.loop ? wanted : 0;
  config.plannedFrames = wanted < wholeShow || config.loop ? wanted : wholeShow;
  config.scale = options.scale;
  config.master = options.master;
  config.crf = options.crf;
  config.preset = options.preset;
  config.stop = &stopRequested;

  Progress progress;
  progressBegin(&progress, stderr, config.plannedFrames, config.fps);
  config.onFrame = onFrame;
  config.user = &progress;

  // The output must not be the music it is made from (nor a link to it).
  for (const std::string& file : files) {
    if (config.output != CaptureOutput::frames && filesSame(config.outputPath, file.c_str())) {
      fprintf(stderr, "nani-capture: the output '%s' is the music file '%s'; name another output\n", config.outputPath,
              file.c_str());
      return 1;
    }
  }

  // A file-size limit makes a write fail with "File too large" instead of
  // killing the run with its temporary files left behind.
  pendingIgnoreFileSizeSignal();
  catchStopSignals();
  captureConfigure(config);
  WinMain(nullptr, nullptr, nullptr, 0);
  progressEnd(&progress, captureFramesPresented());

  // A stop that comes after the output was finished changes nothing.
  if (captureCompleted() && !captureFailure()) {
    char summary[PATH_MAX + 128];
    progressSummary(summary, sizeof summary, config.outputPath, captureFramesPresented(), config.fps,
                    outputBytes(config.outputPath));
    fprintf(stderr, "%s\n", summary);
    return 0;
  }
  if (stopRequested) {
    fprintf(stderr, "nani-capture: interrupted; nothing was kept\n");
    return 130;
  }
  if (const char* failure = captureFailure()) return fail(failure);
  return fail("the show ended before the recording was complete");
}
