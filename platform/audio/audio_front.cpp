// Threads: the show's (every BASS_* call) and the output's (render). What
// both touch is guarded by the output's lock; the show's side takes it only
// to swap or restart the stream and to copy the 8 KB window it analyses, and
// runs the FFT on the copy outside it. With a real-time output the source is
// read ahead by the feed's thread, so render only copies.
#include "audio_front.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef NANI_AUDIO_FEED
#include "audio_feed.h"
#else
// Without threads (the browser) every output renders on the show's thread
// and none asks for a feed; these keep the one code path.
struct AudioFeed;
struct AudioSource;
static AudioFeed* audioFeedOpen(AudioSource*) { return nullptr; }
static void audioFeedClose(AudioFeed*) {}
static bool audioFeedStart(AudioFeed*, bool) { return false; }
static void audioFeedSetLoop(AudioFeed*, bool) {}
static bool audioFeedRunning(const AudioFeed*) { return false; }
static int audioFeedPull(AudioFeed*, float*, int) { return 0; }
static bool audioFeedDrained(const AudioFeed*) { return true; }
#endif
#include "audio_format.h"
#include "audio_output.h"
#include "audio_source.h"
#include "audio_spectrum.h"
#include "audio_trail.h"
#include "bass.h"
#include "bass_listen.h"
#include "listen.h"

namespace {

// Frames decoded at a time for a clocked output.
constexpr int decodeBlockFrames = 1024;
// A seek searches the file and restarts the decoder, which costs about as
// much as decoding a third of a second; shorter gaps are decoded through.
constexpr int64_t seekAfterFrames = 16384;

struct Front {
  bool initialised = false;
  bool haveOutput = false;  // else the show's clock stands in for one
  AudioOutputInfo info{};
  bool running = false;  // between Start and Stop
  std::atomic<float> gain{1.0f};
  AudioSpectrum* spectrum = nullptr;
  int delayMs = 0;

  // The stream; swapped only under the output's lock.
  AudioSource* source = nullptr;
  AudioFeed* feed = nullptr;  // with a real-time output
  HSTREAM handle = 0;
  HSTREAM lastHandle = 0;  // handles are never reused, so a stale one fails
  bool started = false;    // played at least once since it was opened
  bool zeroAdopted = false;  // handle 0 names a dropped file's stream
  char pending[4096];      // a file still on its way (the browser)

  // Under the output's lock: whether render plays the stream, whether it has
  // ended, its loop flag and what went out.
  bool playing = false;
  bool ended = false;
  bool loop = false;
  AudioTrail trail{};

  // A clocked stream: frames of the looping track pushed into the trail,
  // and, without an output, where the show's clock stood at the start.
  int64_t heard = 0;
  uint32_t startMs = 0;
  float block[2 * decodeBlockFrames];

  // The show's side scratch, so a fetch allocates nothing.
  float window[audioFftSize];
  float magnitudes[audioSpectrumBins];
  PlayPositionReport lastFetch{};
  bool fetched = false;

  char named[4096];
  AudioMusic music{};
};

Front front;

bool clocked() { return !front.haveOutput || front.info.clocked; }

void lock() {
  if (front.haveOutput) audioOutputLock();
}
void unlock() {
  if (front.haveOutput) audioOutputUnlock();
}

void closeStream() {
  lock();
  AudioFeed* feed = front.feed;
  AudioSource* source = front.source;
  front.feed = nullptr;
  front.source = nullptr;
  front.handle = 0;
  front.zeroAdopted = false;
  front.playing = false;
  front.ended = false;
  front.started = false;
  front.pending[0] = 0;
  unlock();
  audioFeedClose(feed);
  audioSourceClose(source);
}

void failed(const char* path, const AudioFailure& failure) {
  front.music.problem = failure.problem;
  front.music.failure = failure;
  audioProblemReason(failure, front.music.reason, sizeof front.music.reason);
  audioOutputMusicFailed(path, failure);
}

void failed(const char* path, AudioProblem problem) {
  AudioFailure failure;
  failure.problem = problem;
  failed(path, failure);
}

// Opens the file for the stream; false (and the problem said) when it cannot.
bool openSource(const char* local, const char* path) {
  AudioFailure why;
  AudioSource* source = audioSourceOpen(local, front.info.rate, &why);
  AudioFeed* feed = nullptr;
  if (source && front.info.realTime && front.haveOutput) {
    feed = audioFeedOpen(source);
    if (!feed) {
      audioSourceClose(source);
      source = nullptr;
      why.problem = AudioProblem::outOfMemory;
    }
  }
  if (!source) {
    if (why.problem == AudioProblem::none) why.problem = AudioProblem::outOfMemory;
    failed(path, why);
    return false;
  }
  front.music.problem = AudioProblem::none;
  front.music.failure = AudioFailure{};
  front.music.reason[0] = 0;
  front.music.seconds = audioSourceSeconds(source);
  lock();
  front.source = source;
  front.feed = feed;
  unlock();
  return true;
}

// Clocked: positions the source so that the next frame it gives is frame
// `frame` of the looping track, with nothing heard before it.
bool restartAt(int64_t frame) {
  const int64_t length = audioSourceLength(front.source);
  const int64_t inTrack = front.loop ? frame % length : (frame < length ? frame : length);
  if (!audioSourceSeek(front.source, inTrack)) return false;
  audioTrailRestart(&front.trail, static_cast<uint64_t>(frame));
  front.heard = frame;
  return true;
}

// Clocked: brings the trail up to `frame`, so that it holds the frames just
// before it. A track played once is followed by silence; false when the
// file cannot be decoded that far.
bool hearUpTo(int64_t frame) {
  if (frame < front.heard || frame - front.heard > seekAfterFrames) {
    const int64_t from = frame > audioFftSize ? frame - audioFftSize : 0;
    if (!restartAt(from)) return false;
  }
  while (front.heard < frame) {
    const int64_t left = frame - front.heard;
    const int want = left < decodeBlockFrames ? static_cast<int>(left) : decodeBlockFrames;
    int got = audioSourceRead(front.source, front.block, want, front.loop);
    if (got < 0) got = 0;
    if (got < want) {
      // A looping track that gives out cannot go on.
      if (front.loop) return false;
      std::memset(front.block + 2 * got, 0, sizeof(float) * 2 * static_cast<size_t>(want - got));
      if (!front.ended && front.heard + got >= audioSourceLength(front.source)) front.ended = true;
      got = want;
    }
    audioTrailPushStereo(&front.trail, front.block, got);
    front.heard += got;
  }
  return true;
}

uint32_t showClockMs() { return static_cast<uint32_t>(timeGetTime()); }

bool ours(HSTREAM stream) {
  return stream == 0 ? front.zeroAdopted && front.source : stream == front.handle;
}

// Starts a new stream on `path`: true when it can be played or is on its way.
bool openMusic(const char* path) {
  std::snprintf(front.music.path, sizeof front.music.path, "%s", path);
  front.music.problem = AudioProblem::none;
  front.music.failure = AudioFailure{};
  front.music.reason[0] = 0;
  front.music.seconds = 0;
  char local[4096];
  if (audioOutputMusicFile(path, false, local, sizeof local)) return openSource(local, path);
  // On its way: opened when it first plays.
  std::snprintf(front.pending, sizeof front.pending, "%s", path);
  return true;
}

}  // namespace

int audioFrontRender(float* stereo, int frames) {
  if (frames <= 0) return 0;
  if (!front.playing || !front.source) {
    std::memset(stereo, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    return 0;
  }
  int got = front.feed ? audioFeedPull(front.feed, stereo, frames)
                       : audioSourceRead(front.source, stereo, frames, front.loop);
  if (got < 0) got = 0;
  std::memset(stereo + 2 * got, 0, sizeof(float) * 2 * static_cast<size_t>(frames - got));
  if (got == 0 && (!front.feed || audioFeedDrained(front.feed))) {
    front.playing = false;
    front.ended = true;
    return 0;
  }
  // A decoder that fell behind is heard as silence, and analysed as such.
  audioTrailPushStereo(&front.trail, stereo, frames);
  const float gain = front.gain.load(std::memory_order_relaxed);
  if (gain != 1.0f)
    for (int i = 0; i < 2 * frames; ++i) stereo[i] *= gain;
  return frames;
}

void audioFrontNameMusic(const char* path) {
  std::snprintf(front.named, sizeof front.named, "%s", path ? path : "");
}

const AudioMusic* audioFrontMusic() { return &front.music; }

void audioFrontSetDelayMs(int ms) {
  if (ms < -10000) ms = -10000;
  if (ms > 10000) ms = 10000;
  front.delayMs = ms;
}

bool audioFrontLastFetch(PlayPositionReport* report) {
  if (!front.fetched) return false;
  *report = front.lastFetch;
  return true;
}

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }

BOOL BASS_Init(int device, DWORD freq, DWORD, HWND) {
  // Listening: no output and no music (bass_listen.cpp), from here to the end.
  if (listenChosen()) return listenBassInit();
  // Only the default output exists here; device 1 names it too.
  if (front.initialised || (device != -1 && device != 1)) return FALSE;
  if (freq < 8000 || freq > 192000) return FALSE;
  front.spectrum = audioSpectrumCreate();
  if (!front.spectrum) return FALSE;
  const int rate = static_cast<int>(freq);
  front.haveOutput = audioOutputOpen(rate, &front.info);
  if (!front.haveOutput) front.info = AudioOutputInfo{rate, 0, false, true};
  front.info.rate = rate;
  // A picture shown later (--audio-delay) takes its window from further back.
  const int delayed = front.delayMs > 0 ? static_cast<int>(static_cast<int64_t>(front.delayMs) * rate / 1000) : 0;
  if (!audioTrailMake(&front.trail, front.info.heldFrames + delayed)) {
    if (front.haveOutput) audioOutputClose();
    audioSpectrumDestroy(front.spectrum);
    front.spectrum = nullptr;
    return FALSE;
  }
  front.gain.store(1.0f);
  front.initialised = true;
  front.running = true;
  if (front.haveOutput) audioOutputRun(true);
  return TRUE;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD) {
  if (listenChosen()) return listenBassStreamCreate();
  // Only whole files named by a path.
  if (!front.initialised || mem || !file || offset != 0 || length != 0) return 0;
  closeStream();
  if (!openMusic(front.named[0] ? front.named : static_cast<const char*>(file))) return 0;
  if (++front.lastHandle == 0) ++front.lastHandle;
  front.handle = front.lastHandle;
  return front.handle;
}

bool audioFrontReplaceMusic(const char* path) {
  if (!front.initialised || !path || !path[0]) return false;
  const HSTREAM keep = front.handle;
  audioFrontNameMusic(path);
  closeStream();
  const bool ok = openMusic(path);
  front.handle = keep;
  front.zeroAdopted = ok && keep == 0;
  return ok;
}

BOOL BASS_SetVolume(DWORD volume) {
  if (listenChosen()) return TRUE;  // nothing plays while listening
  if (!front.initialised || volume > 100) return FALSE;
  front.gain.store(static_cast<float>(volume) / 100.0f);
  return TRUE;
}

BOOL BASS_Start() {
  if (listenChosen()) return listenBassRun(true);
  if (!front.initialised) return FALSE;
  if (front.haveOutput) audioOutputRun(true);
  front.running = true;
  return TRUE;
}

// flush is not needed: starting again always begins at the top of the track.
BOOL BASS_StreamPlay(HSTREAM stream, BOOL, DWORD flags) {
  // A choice made in the chooser (the page's buttons) takes the stream's place here.
  if (listenChosen()) return listenBassStreamPlay(stream);
  if (!front.initialised || !ours(stream)) return FALSE;
  const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (!front.source && front.pending[0]) {
    char local[4096];
    const bool there = audioOutputMusicFile(front.pending, true, local, sizeof local);
    if (!there || !openSource(local, front.pending)) {
      if (!there) failed(front.pending, AudioProblem::notFetched);
      closeStream();
      return FALSE;
    }
    front.pending[0] = 0;
  }
  if (!front.source) return FALSE;
  // Already on its way: only the loop flag changes.
  lock();
  const bool going = front.playing && !front.ended;
  if (going) front.loop = loop;
  unlock();
  if (going && (!front.feed || audioFeedRunning(front.feed))) {
    if (front.feed) audioFeedSetLoop(front.feed, loop);
    return TRUE;
  }
  lock();
  front.playing = false;
  unlock();
  if (front.feed) {
    if (!audioFeedStart(front.feed, loop)) return FALSE;
  } else if (front.started && !audioSourceSeek(front.source, 0)) {
    return FALSE;
  }
  front.started = true;
  lock();
  front.loop = loop;
  front.ended = false;
  front.heard = 0;
  audioTrailClear(&front.trail);
  if (front.haveOutput) audioOutputRestart();
  front.startMs = showClockMs();
  front.playing = true;
  unlock();
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (listenChosen()) return listenBassChannelGetData(handle, buffer, length);
  if (length != BASS_DATA_FFT2048 || !buffer || !front.initialised || !front.running || !ours(handle) ||
      !front.source)
    return BASS_DATA_FAILED;
  const int rate = front.info.rate;
  const int64_t delay = static_cast<int64_t>(front.delayMs) * rate / 1000;
  PlayPositionReport at{};
  bool ok = true;
  lock();
  if (!front.playing) {
    ok = false;
  } else if (clocked()) {
    const uint64_t now = front.haveOutput
                             ? audioOutputHeard(0)
                             : audioClockFrame(showClockMs() - front.startMs, 1000, rate);
    const int64_t frame = static_cast<int64_t>(now) - delay > 0 ? static_cast<int64_t>(now) - delay : 0;
    if (!hearUpTo(frame)) {
      ok = false;
      AudioFailure stopped;
      stopped.problem = AudioProblem::stoppedDecoding;
      stopped.seconds = static_cast<double>(front.heard % audioSourceLength(front.source)) / rate;
      front.playing = false;
      unlock();
      failed(front.music.path, stopped);
      return BASS_DATA_FAILED;
    }
    if (front.ended && frame >= audioSourceLength(front.source) + audioFftSize) ok = false;
    at.handedOut = at.heard = at.windowEnd = static_cast<uint64_t>(frame);
    at.fromOutput = front.haveOutput;
    at.pictureWait = delay;
  } else {
    at.handedOut = front.trail.written;
    const uint64_t heard = audioOutputHeard(at.handedOut);
    at.fromOutput = true;
    at.pictureWait = static_cast<int64_t>(at.handedOut) - static_cast<int64_t>(heard) + delay;
    at.heard = static_cast<int64_t>(heard) - delay > 0 ? static_cast<uint64_t>(static_cast<int64_t>(heard) - delay) : 0;
    if (at.heard > at.handedOut) at.heard = at.handedOut;
    at.windowEnd = at.heard;
  }
  if (ok) audioTrailWindow(&front.trail, at.windowEnd, front.window);
  unlock();
  if (!ok) return BASS_DATA_FAILED;
  at.rate = rate;
  front.lastFetch = at;
  front.fetched = true;
  audioSpectrumCompute(front.spectrum, front.window, front.magnitudes);
  audioOutputSpectrum(front.magnitudes, audioSpectrumBins);
  std::memcpy(buffer, front.magnitudes, sizeof front.magnitudes);
  return sizeof front.magnitudes;
}

BOOL BASS_Stop() {
  // Both sides: a late choice leaves the output that was opened before it.
  const BOOL listened = listenChosen() && listenBassRun(false);
  if (!front.initialised) return listened;
  if (front.haveOutput) audioOutputRun(false);
  front.running = false;
  return TRUE;
}

BOOL BASS_Free() {
  const BOOL listened = listenBassFree();
  if (!front.initialised) return listened;
  // Closing waits for a render in progress; after it none runs.
  if (front.haveOutput) audioOutputClose();
  front.haveOutput = false;
  closeStream();
  audioTrailFree(&front.trail);
  audioSpectrumDestroy(front.spectrum);
  front.spectrum = nullptr;
  front.initialised = false;
  front.running = false;
  front.fetched = false;
  return TRUE;
}
