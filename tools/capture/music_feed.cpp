/*
 * Opens the listed music files as one source at audioOutputRate and hands it to a thread that
 * writes the requested stereo float frames to the encoder's descriptor in blocks, padding with
 * silence once decoding comes back short. The thread owns the source and the descriptor and closes
 * both when it ends. It reports only through feed->error, read by musicFeedFinish after joining,
 * so Start must precede Finish.
 */
#include "music_feed.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "audio_format.h"
#include "audio_source.h"

namespace {

// A block is 4096 stereo frames: 8192 floats, 32768 bytes per write.
constexpr int feedBlockFrames = 4096;

// 0 when written; else errno (EPIPE: the encoder stopped reading, and says
// why itself).
int writeAll(int fd, const void* data, size_t size, const volatile sig_atomic_t* stop) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (stop && *stop) return EINTR;
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

void writeMusic(MusicFeed* f, AudioSource* source, int64_t frames, const volatile sig_atomic_t* stop) {
  std::vector<float> block(2 * feedBlockFrames);
  bool decoding = true;
  for (int64_t left = frames; left > 0;) {
    const int want = left < feedBlockFrames ? static_cast<int>(left) : feedBlockFrames;
    int got = decoding ? audioSourceRead(source, block.data(), want, true) : 0;
    // Example: want 4096, got 1000 zeroes floats 2000..8191, and every later block is silence
    // without reading.
    if (got < want) {
      // Looped reads come back short only where the file cannot go on.
      decoding = false;
      if (got < 0) got = 0;
      std::fill(block.begin() + 2 * got, block.begin() + 2 * want, 0.0f);
    }
    const int failed = writeAll(f->fd, block.data(), sizeof(float) * 2 * static_cast<size_t>(want), stop);
    // A stop or a closed pipe ends the feed with error left empty, so musicFeedFinish still
    // reports success.
    if (failed == EINTR || failed == EPIPE) break;
    if (failed != 0) {
      std::snprintf(f->error, sizeof f->error, "cannot write the music to ffmpeg: %s", std::strerror(failed));
      break;
    }
    left -= want;
  }
  audioSourceClose(source);
  close(f->fd);
  f->fd = -1;
}

}  // namespace

// Rounds up: if audioOutputRate is 44100, one video frame at 1000 fps gives (44100 + 999) / 1000 =
// 45 frames.
int64_t musicFeedFrames(int64_t videoFrames, int fps) { return (videoFrames * audioOutputRate + fps - 1) / fps; }

bool musicFeedStart(MusicFeed* feed, const std::vector<std::string>& music, int64_t frames, int fd,
                    const volatile sig_atomic_t* stop, char* error, size_t errorSize) {
  feed->error[0] = 0;
  std::vector<const char*> paths;
  for (const std::string& file : music) paths.push_back(file.c_str());
  AudioSource* source = paths.empty() ? nullptr
                                      : audioSourceOpenList(paths.data(), static_cast<int>(paths.size()),
                                                            audioOutputRate, nullptr, nullptr);
  // fd is closed on each failure path here, so the caller never closes it itself.
  if (!source) {
    std::snprintf(error, errorSize, "cannot play music '%s' for the recording",
                  music.empty() ? "" : music.front().c_str());
    close(fd);
    return false;
  }
  // Set before the thread starts, since writeMusic writes to f->fd.
  feed->fd = fd;
  try {
    feed->thread = std::thread(writeMusic, feed, source, frames, stop);
  } catch (const std::system_error& e) {
    std::snprintf(error, errorSize, "cannot start the music's thread: %s", e.what());
    audioSourceClose(source);
    close(fd);
    feed->fd = -1;
    return false;
  }
  return true;
}

bool musicFeedFinish(MusicFeed* feed, char* error, size_t errorSize) {
  // Joining first orders the thread's write of error before this read.
  if (feed->thread.joinable()) feed->thread.join();
  if (!feed->error[0]) return true;
  std::snprintf(error, errorSize, "%s", feed->error);
  return false;
}
