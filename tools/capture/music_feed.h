// The soundtrack of a video recording: the music as the show plays it (the
// front end's decoder, converted to the show's 44100 Hz, looped), written as
// raw stereo float frames into the encoder's second input by a thread of its
// own, so that neither of the encoder's inputs waits for the other. ffmpeg
// decoding the file itself would hear another track where a chained file's
// links change rate.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct MusicFeed {
  std::thread thread;
  int fd = -1;
  char error[256] = "";
};

// Takes `fd` (closed when the feed ends) and writes `frames` frames of the
// track made of the files `music`, one after the other, silence where the file cannot go on decoding. Stops early
// when *stop becomes set or the encoder stops reading. false, with a message,
// when the track cannot be opened or the thread cannot start (fd is closed).
bool musicFeedStart(MusicFeed* feed, const std::vector<std::string>& music, int64_t frames, int fd,
                    const volatile sig_atomic_t* stop, char* error, size_t errorSize);
// Waits for the feed to end; false with its message when it failed. Safe
// when it never started.
bool musicFeedFinish(MusicFeed* feed, char* error, size_t errorSize);
// The frames of a recording of `videoFrames` frames at `fps`, rounded up.
int64_t musicFeedFrames(int64_t videoFrames, int fps);
