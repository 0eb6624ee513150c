// Threads: the show's (every BASS_* call) and the output's (render). What
// both touch is guarded by the output's lock; the show's side takes it only
// to swap or restart the stream and to copy the 8 KB window it analyses, and
// runs the FFT on the copy outside it. With a real-time output the source is
// read ahead by the feed's thread, so render only copies.
//
// Where there are threads, the music named or dropped is read on a thread of
// its own (finding a length may read a whole file, a folder many): the
// chooser stays responsive and says "Reading …" meanwhile. What the reading
// finds is taken over on the show's thread the first time anything asks for
// the stream; a reading given up (other music, BASS_Free) is left to end by
// itself and throw its result away, so nothing ever waits for a slow disk
// but a play of the music it is reading.
#include "audio_front.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef NANI_AUDIO_FEED
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "audio_feed.h"
#include "quiet_thread.h"
#else
// Without threads (the browser) every output renders on the show's thread
// and none asks for a feed; these keep the one code path.
struct AudioFeed;
struct AudioSource;
static AudioFeed* audioFeedOpen(AudioSource*) { return nullptr; }
static void audioFeedClose(AudioFeed*) {}
static bool audioFeedStart(AudioFeed*, bool, int64_t) { return false; }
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
#include "music_length.h"
#include "music_list.h"
#include "show_length.h"

namespace {

// Frames decoded at a time for a clocked output.
constexpr int decodeBlockFrames = 1024;
// A seek searches the file and restarts the decoder, which costs about as
// much as decoding a third of a second; shorter gaps are decoded through.
constexpr int64_t seekAfterFrames = 16384;

// One opening of the music: what to open, and what was found. The opening
// itself touches nothing else, so it may run on a thread of its own.
struct Reading {
  std::string local;               // the one thing named, when one
  std::vector<std::string> named;  // else all of them
  bool recurse = false;
  int rate = 0;
  std::string path;  // the name it is told by
  bool one = false;  // a single file, not a list
  bool folder = false;
  AudioSource* source = nullptr;
  AudioFailure why;
  std::vector<MusicListProblem> left;  // files, folders, playlists left out
#ifdef NANI_AUDIO_FEED
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  bool abandoned = false;  // nobody takes it: the reader closes what it found
#endif
};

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
  HSTREAM lastHandle = 0;    // handles are never reused, so a stale one fails
  bool started = false;      // played at least once since it was opened
  bool zeroAdopted = false;  // handle 0 names a dropped file's stream
  char pending[4096];        // a file still on its way (the browser)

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

  std::vector<std::string> named;  // files, folders, playlists
  bool recurse = false;            // into a named folder's sub-folders
#ifdef NANI_AUDIO_FEED
  std::shared_ptr<Reading> reading;  // under way on its thread
#endif
  char ownTrack[4096];             // where the show's own track is, when not here
  bool userMusic = false;          // the stream plays music the user brought
  AudioMusic music{};

  // Music the user brought, played with an output that renders: the frame
  // of the track its last start began at (a skip starts it elsewhere).
  int64_t base = 0;
  // How far the music is ahead of the show's clock since the clock last
  // started, by skips to other files; the show's end moves with it.
  int64_t skippedMs = 0;
};

Front front;

bool clocked() { return !front.haveOutput || front.info.clocked; }

void lock() {
  if (front.haveOutput) audioOutputLock();
}
void unlock() {
  if (front.haveOutput) audioOutputUnlock();
}

void abandonReading();

void closeStream() {
  abandonReading();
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
  audioOutputMusicFailed(path, failure, false);
}

void failed(const char* path, AudioProblem problem) {
  AudioFailure failure;
  failure.problem = problem;
  failed(path, failure);
}

void noteSkipped(void* user, const char* path, const AudioFailure& why) {
  AudioFailure failure = why;
  if (failure.problem == AudioProblem::none) failure.problem = AudioProblem::outOfMemory;
  static_cast<std::vector<MusicListProblem>*>(user)->push_back({path, failure});
}

// Opens the files that several things named stand for: the ones left out
// in `r.left`.
void readList(Reading& r, const std::vector<std::string>& inputs) {
  std::vector<std::string> files;
  musicListExpand(inputs, r.recurse, &files, &r.left);
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  if (!paths.empty())
    r.source = audioSourceOpenList(paths.data(), static_cast<int>(paths.size()), r.rate, noteSkipped, &r.left);
}

// The opening proper, which may take long: the file's length may need all
// of it read, a folder all of its files.
void readMusic(Reading& r) {
  struct stat info;
  r.folder = r.one && stat(r.local.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  if (r.one && !r.folder)
    r.source = audioSourceOpen(r.local.c_str(), r.rate, &r.why);
  else
    readList(r, r.one || r.folder ? std::vector<std::string>{r.local} : r.named);
}

// Takes over what a reading found, on the show's thread: the problems are
// told, the music noted, the stream made. False when nothing can play.
bool adoptReading(Reading& r) {
  const bool list = !r.one || r.folder;
  AudioSource* source = r.source;
  r.source = nullptr;
  AudioFailure why = r.why;
  if (list) {
    // The ones left out are told, and counted; when none is left, the last
    // of them is what is wrong with the music.
    const size_t told = source || r.left.empty() ? r.left.size() : r.left.size() - 1;
    for (size_t i = 0; i < told; ++i) audioOutputMusicFailed(r.left[i].path.c_str(), r.left[i].failure, true);
    front.music.skipped = static_cast<int>(told);
    if (!source && !r.left.empty()) {
      std::snprintf(front.music.path, sizeof front.music.path, "%s", r.left.back().path.c_str());
      failed(r.left.back().path.c_str(), r.left.back().failure);
      return false;
    }
    if (!source) {
      failed(list && !r.one ? r.named.front().c_str() : r.local.c_str(), AudioProblem::outOfMemory);
      return false;
    }
  }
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
    failed(r.path.c_str(), why);
    return false;
  }
  front.music.problem = AudioProblem::none;
  front.music.failure = AudioFailure{};
  front.music.reason[0] = 0;
  front.music.seconds = audioSourceSeconds(source);
  front.music.files = audioSourceFiles(source);
  front.music.listed = list;
  lock();
  front.source = source;
  front.feed = feed;
  unlock();
  return true;
}

#ifdef NANI_AUDIO_FEED
void readOnItsThread(std::shared_ptr<Reading> r) {
  readMusic(*r);
  std::lock_guard<std::mutex> hold(r->lock);
  r->done = true;
  if (r->abandoned) {
    audioSourceClose(r->source);
    r->source = nullptr;
  }
  r->ended.notify_all();
}

// True once no reading is under way, what it found then taken over; with
// `wait`, after waiting for it to end.
bool readingSettled(bool wait) {
  if (!front.reading) return true;
  {
    std::unique_lock<std::mutex> hold(front.reading->lock);
    if (!front.reading->done && !wait) return false;
    front.reading->ended.wait(hold, [] { return front.reading->done; });
  }
  const std::shared_ptr<Reading> r = std::move(front.reading);
  front.reading.reset();
  adoptReading(*r);
  return true;
}

void abandonReading() {
  if (!front.reading) return;
  std::lock_guard<std::mutex> hold(front.reading->lock);
  front.reading->abandoned = true;
  if (front.reading->done) {
    audioSourceClose(front.reading->source);
    front.reading->source = nullptr;
  }
  front.reading.reset();
}
#else
bool readingSettled(bool) { return true; }
void abandonReading() {}
#endif

// Opens the music for the stream, on a thread of its own where there are
// threads: false (and the problem said) when it cannot be played, true when
// it can or is being read. `local` is the one file, folder or playlist
// named, where it can be read; several named are all read where they are.
bool openSource(const char* local, const char* path) {
  auto r = std::make_shared<Reading>();
  r->one = local && !musicIsPlaylistName(local) && front.named.size() <= 1;
  if (local) r->local = local;
  if (!local) r->named = front.named;
  if (local && !r->one) r->named = {local};
  r->recurse = front.recurse;
  r->rate = front.info.rate;
  r->path = path ? path : "";
#ifdef NANI_AUDIO_FEED
  try {
    quietThread(readOnItsThread, r).detach();
    front.reading = r;
    return true;
  } catch (const std::exception&) {
    // No thread to be had: read here.
  }
#endif
  readMusic(*r);
  return adoptReading(*r);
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
#ifdef NANI_AUDIO_FEED
  const bool open = front.source || front.reading;
#else
  const bool open = front.source;
#endif
  return stream == 0 ? front.zeroAdopted && open : stream == front.handle;
}

// Starts a new stream on `path`, or with nullptr on the several things the
// user named: true when it can be played or is on its way.
bool openMusic(const char* path) {
  std::snprintf(front.music.path, sizeof front.music.path, "%s", path ? path : front.named.front().c_str());
  front.music.problem = AudioProblem::none;
  front.music.failure = AudioFailure{};
  front.music.reason[0] = 0;
  front.music.seconds = 0;
  front.music.named = path ? 1 : static_cast<int>(front.named.size());
  front.music.files = 0;
  front.music.skipped = 0;
  front.music.listed = !path;
  front.base = 0;
  front.skippedMs = 0;
  if (!path) return openSource(nullptr, nullptr);
  char local[4096];
  if (audioOutputMusicFile(path, false, local, sizeof local)) return openSource(local, path);
  // On its way: opened when it first plays.
  std::snprintf(front.pending, sizeof front.pending, "%s", path);
  return true;
}

// Under the lock, while playing: the frame of the track being heard, counted
// from the start of the track's current pass.
int64_t framesIntoPass() {
  const int64_t length = audioSourceLength(front.source);
  int64_t heard;
  if (!clocked())
    heard = front.base + static_cast<int64_t>(audioOutputHeard(front.trail.written));
  else if (front.haveOutput)
    heard = static_cast<int64_t>(audioOutputHeard(0));
  else
    heard = static_cast<int64_t>(showClockMs() - front.startMs) * front.info.rate / 1000;
  return front.loop ? heard % length : (heard < length ? heard : length);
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
  front.named.clear();
  if (path && path[0]) front.named.emplace_back(path);
}

void audioFrontNameMusicList(const char* const* paths, int count, bool recurse) {
  front.named.clear();
  for (int i = 0; i < count; ++i)
    if (paths[i] && paths[i][0]) front.named.emplace_back(paths[i]);
  front.recurse = recurse;
}

void audioFrontOwnTrackAt(const char* path) {
  std::snprintf(front.ownTrack, sizeof front.ownTrack, "%s", path ? path : "");
}

const AudioMusic* audioFrontMusic() {
  readingSettled(true);
  return &front.music;
}

const AudioMusic* audioFrontMusicReading() { return readingSettled(false) ? nullptr : &front.music; }

int audioFrontMusicFiles() {
  readingSettled(true);
  return front.source ? audioSourceFiles(front.source) : 0;
}

const char* audioFrontMusicFile(int index) {
  readingSettled(true);
  return audioSourceFilePath(front.source, index);
}

MusicLength musicLengthOf(HSTREAM stream) {
  if (listenChosen()) return {listeningShowMs, false};
  readingSettled(true);
  // A silent show lasts as long as one of the show's own track.
  if (!front.initialised || !ours(stream) || !front.source || !front.userMusic) return {ownTrackShowMs, false};
  const int64_t ms = musicShowMs(audioSourceLength(front.source), front.info.rate) - front.skippedMs;
  return {static_cast<int32_t>(ms < 0 ? 0 : ms < listeningShowMs ? ms : listeningShowMs - 1), true};
}

void audioFrontSkip(int direction) {
  if (listenChosen() || !front.initialised || !front.userMusic || direction == 0) return;
  readingSettled(true);
  if (!front.source) return;
  const int rate = front.info.rate;
  const int64_t length = audioSourceLength(front.source);
  lock();
  const bool going = front.playing && !front.ended;
  const int64_t at = going ? framesIntoPass() : 0;
  unlock();
  if (!going) return;
  const int k = audioSourceFileAt(front.source, at);
  const int64_t start = audioSourceFileStart(front.source, k);
  int64_t to;  // frame of this pass; the length is the end (or the next pass's start)
  if (direction > 0)
    to = k + 1 < audioSourceFiles(front.source) ? audioSourceFileStart(front.source, k + 1) : length;
  else
    // As players do: back to the file's start, or to the file before when
    // at its start already.
    to = at - start > 3 * static_cast<int64_t>(rate) || k == 0 ? start : audioSourceFileStart(front.source, k - 1);
  const int64_t jumpMs = (to - at) * 1000 / rate;
  front.skippedMs += jumpMs;
  if (to >= length && !front.loop) {
    // Past the last file: the music is over, and the show with it.
    lock();
    front.playing = false;
    front.ended = true;
    unlock();
    return;
  }
  const int64_t from = to % length;
  if (clocked()) {
    // The music is where the clock says: the clock says it is further on.
    lock();
    front.startMs -= static_cast<uint32_t>(jumpMs);
    unlock();
    return;
  }
  lock();
  front.playing = false;
  unlock();
  if (front.feed ? !audioFeedStart(front.feed, front.loop, from) : !audioSourceSeek(front.source, from)) return;
  lock();
  front.base = from;
  audioTrailClear(&front.trail);
  audioOutputRestart();
  front.playing = true;
  unlock();
}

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
  const char* one = front.named.size() == 1 ? front.named.front().c_str() : nullptr;
  // The show's own track is its own under any folder, named or not.
  front.userMusic = !front.named.empty() && !(one && showOwnTrackName(one));
  const char* own = front.ownTrack[0] ? front.ownTrack : one ? one : static_cast<const char*>(file);
  if (!openMusic(front.userMusic ? one : own)) return 0;
  if (++front.lastHandle == 0) ++front.lastHandle;
  front.handle = front.lastHandle;
  return front.handle;
}

bool audioFrontReplaceMusic(const char* path) { return audioFrontReplaceMusicList(&path, 1); }

bool audioFrontReplaceMusicList(const char* const* paths, int count) {
  if (!front.initialised || count < 1) return false;
  const HSTREAM keep = front.handle;
  audioFrontNameMusicList(paths, count, front.recurse);
  if (front.named.empty()) return false;
  closeStream();
  const char* one = front.named.size() == 1 ? front.named.front().c_str() : nullptr;
  front.userMusic = !(one && showOwnTrackName(one));
  const bool ok = openMusic(one);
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

// Starting again always begins at the top of the track. flush while playing:
// from the top too, unless a looping track began again by itself within the
// last second or will within the next (the show's clock restarting at the end
// of a pass, a little ahead of or behind the sound): then it goes on, with no
// gap.
BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags) {
  // A choice made in the chooser (the page's buttons) takes the stream's place here.
  if (listenChosen()) return listenBassStreamPlay(stream);
  if (!front.initialised || !ours(stream)) return FALSE;
  // Music still being read is waited for: playing is what it was read for.
  readingSettled(true);
  const bool loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (!front.source && front.pending[0]) {
    char local[4096];
    const bool there = audioOutputMusicFile(front.pending, true, local, sizeof local);
    // The browser's: the visitor's music, or the show's own track under its name.
    if (there) front.userMusic = !showOwnTrackName(local);
    if (!there || !openSource(local, front.pending) || (readingSettled(true), !front.source)) {
      if (!there) failed(front.pending, AudioProblem::notFetched);
      closeStream();
      return FALSE;
    }
    front.pending[0] = 0;
  }
  if (!front.source) return FALSE;
  // Already on its way: only the loop flag changes.
  lock();
  bool going = front.playing && !front.ended;
  if (going && flush) {
    const int rate = front.info.rate;
    const int64_t at = framesIntoPass(), length = audioSourceLength(front.source);
    going = front.loop && (at < rate || at > length - rate);
    // The show's clock starts again now: how far the music is from its start.
    if (going) front.skippedMs = at < rate ? at * 1000 / rate : -(length - at) * 1000 / rate;
  }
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
    if (!audioFeedStart(front.feed, loop, 0)) return FALSE;
  } else if (front.started && !audioSourceSeek(front.source, 0)) {
    return FALSE;
  }
  front.started = true;
  front.base = 0;
  front.skippedMs = 0;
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
  if (length != BASS_DATA_FFT2048 || !buffer || !front.initialised || !front.running || !ours(handle))
    return BASS_DATA_FAILED;
  readingSettled(true);
  if (!front.source) return BASS_DATA_FAILED;
  const int rate = front.info.rate;
  const int64_t delay = static_cast<int64_t>(front.delayMs) * rate / 1000;
  PlayPositionReport at{};
  bool ok = true;
  lock();
  if (!front.playing) {
    ok = false;
  } else if (clocked()) {
    const uint64_t now =
        front.haveOutput ? audioOutputHeard(0) : audioClockFrame(showClockMs() - front.startMs, 1000, rate);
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
