// The one place where music changes its rate: a file at another rate than
// the show's, and each link of a chained file at its own, goes through a
// converter; a link at the show's rate goes straight through.
#include "audio_source.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "audio_resampler.h"

namespace {
// Frames taken from the decoder at a time when converting.
constexpr int decodeBlockFrames = 2048;
// Links beyond this many are cut from the track (the decoder allows 1,000).
constexpr int mostLinks = 1024;

// A stretch of the track at one rate: where it lies in the decoder's frames
// and in the show's.
struct Link {
  int rate;
  int64_t fileStart, fileLength;
  int64_t start, length;
};
}  // namespace

// One file at the show's rate.
struct AudioFileTrack {
  AudioDecoder* decoder = nullptr;
  int rate = 0;
  int64_t length = 0;
  double seconds = 0;
  // Every link at the show's rate: the decoder is read as it is.
  bool straight = false;
  Link links[mostLinks];
  int linkCount = 0;
  // For links at `resamplerRate`; none while links at the show's rate play.
  AudioResampler* resampler = nullptr;
  int resamplerRate = 0;
  // The resampler was flushed (the track ended, or its link did): what it
  // still holds is all it gives.
  bool flushed = false;
  // The decoder said the track ended.
  bool ended = false;
  // Frames from the decoder not yet passed on, at `heldRate`.
  float block[2 * decodeBlockFrames];
  int heldCount = 0, heldOffset = 0, heldRate = 0;
};

namespace {

// A resampler from `fromRate`, the one there is if it fits; false when none
// can be made.
bool resampleFrom(AudioFileTrack* s, int fromRate) {
  if (s->resampler && s->resamplerRate == fromRate) return true;
  audioResamplerDestroy(s->resampler);
  s->resampler = audioResamplerCreate(fromRate, s->rate);
  s->resamplerRate = s->resampler ? fromRate : 0;
  s->flushed = false;
  return s->resampler != nullptr;
}

// The converter is emptied and forgotten: a link at another rate (or at the
// show's) plays next.
void dropResampler(AudioFileTrack* s) {
  audioResamplerDestroy(s->resampler);
  s->resampler = nullptr;
  s->resamplerRate = 0;
  s->flushed = false;
}

}  // namespace

static void trackClose(AudioFileTrack* s);

static AudioFileTrack* trackOpen(const char* path, int rate, AudioFailure* why) {
  AudioFailure ignored;
  if (!why) why = &ignored;
  AudioDecoder* decoder = audioDecoderOpen(path, why);
  if (!decoder) return nullptr;
  AudioFileTrack* s = new (std::nothrow) AudioFileTrack;
  if (!s) {
    audioDecoderClose(decoder);
    why->problem = AudioProblem::outOfMemory;
    return nullptr;
  }
  s->decoder = decoder;
  s->rate = rate;
  const int count = audioDecoderLinkCount(decoder);
  s->linkCount = count < mostLinks ? count : mostLinks;
  s->straight = true;
  // The decoder keeps lengths under a week, but the rates come from the
  // file and the caller: every product and sum is checked, not trusted.
  bool fits = rate > 0;
  for (int i = 0; fits && i < s->linkCount; ++i) {
    const AudioDecoderLink from = audioDecoderLink(decoder, i);
    Link& link = s->links[i];
    link = Link{from.rate, from.start, from.length, s->length, 0};
    int64_t product = 0;
    fits = from.rate > 0 && !__builtin_mul_overflow(from.length, int64_t{rate}, &product) && product <= INT64_MAX / 2;
    link.length = !fits || from.rate == rate ? from.length : (product + from.rate / 2) / from.rate;
    fits = fits && !__builtin_add_overflow(s->length, link.length, &s->length) && s->length <= INT64_MAX / 2;
    if (fits) s->seconds += static_cast<double>(from.length) / from.rate;
    if (from.rate != rate) s->straight = false;
  }
  if (!fits || s->length <= 0 || (s->links[0].rate != rate && !resampleFrom(s, s->links[0].rate))) {
    why->problem = !fits ? AudioProblem::tooLong : s->length <= 0 ? AudioProblem::damaged : AudioProblem::outOfMemory;
    why->format = audioDecoderFormat(decoder);
    trackClose(s);
    return nullptr;
  }
  return s;
}

static void trackClose(AudioFileTrack* s) {
  if (!s) return;
  audioResamplerDestroy(s->resampler);
  audioDecoderClose(s->decoder);
  delete s;
}

static double trackSeconds(const AudioFileTrack* s) { return s->seconds; }

static int64_t trackLength(const AudioFileTrack* s) { return s->length; }

static bool trackSeek(AudioFileTrack* s, int64_t frame) {
  if (frame < 0 || frame > s->length) return false;
  if (s->straight) return audioDecoderSeek(s->decoder, frame);
  int i = 0;
  while (i + 1 < s->linkCount && frame >= s->links[i + 1].start) ++i;
  const Link& link = s->links[i];
  int64_t into = link.rate == s->rate ? frame - link.start : ((frame - link.start) * link.rate + s->rate / 2) / s->rate;
  if (into > link.fileLength) into = link.fileLength;
  s->heldCount = 0;
  s->ended = false;
  if (link.rate == s->rate) {
    dropResampler(s);
  } else {
    if (s->resampler && s->resamplerRate == link.rate) {
      audioResamplerClear(s->resampler);
      s->flushed = false;
    }
    if (!resampleFrom(s, link.rate)) return false;
  }
  return audioDecoderSeek(s->decoder, link.fileStart + into);
}

static int trackRead(AudioFileTrack* s, float* stereo, int frames, bool loop) {
  if (s->straight) return audioDecoderRead(s->decoder, stereo, frames, loop);
  int done = 0;
  while (done < frames) {
    // What the converter holds comes first: it is older than what is held.
    if (s->resampler) {
      const int got = audioResamplerGet(s->resampler, stereo + 2 * done, frames - done);
      if (got > 0) {
        done += got;
        continue;
      }
      if (s->flushed) dropResampler(s);
    }
    if (s->heldCount == 0) {
      if (s->ended) break;
      // A looping file comes out of the decoder as one endless stream, so the
      // filter runs across the seam; only a real end, or a change of rate,
      // is flushed.
      int rate = 0;
      const int got = audioDecoderRead(s->decoder, s->block, decodeBlockFrames, loop, &rate);
      if (got <= 0) {
        s->ended = true;
        if (s->resampler && !s->flushed) {
          audioResamplerFlush(s->resampler);
          s->flushed = true;
        }
        continue;
      }
      s->heldCount = got;
      s->heldOffset = 0;
      s->heldRate = rate;
    }
    // A link at another rate than the converter's: the converter gives out
    // all it holds of the link before first.
    if (s->resampler && s->resamplerRate != s->heldRate) {
      audioResamplerFlush(s->resampler);
      s->flushed = true;
      continue;
    }
    const float* held = s->block + 2 * s->heldOffset;
    if (s->heldRate == s->rate) {
      const int n = s->heldCount < frames - done ? s->heldCount : frames - done;
      std::memcpy(stereo + 2 * done, held, sizeof(float) * 2 * static_cast<size_t>(n));
      s->heldOffset += n;
      s->heldCount -= n;
      done += n;
      continue;
    }
    if (!resampleFrom(s, s->heldRate) || !audioResamplerPut(s->resampler, held, s->heldCount)) break;
    s->heldCount = 0;
  }
  return done;
}

// The files one after the other. Only the file being read is open; the
// next is opened when the one before gives out, inside the read that needs
// it, so the sound runs on across the change.
struct AudioSource {
  int rate = 0;
  std::vector<std::string> paths;
  std::vector<int64_t> starts;  // frame of the list each file starts at
  std::vector<double> seconds;  // each file's own length
  int64_t length = 0;
  AudioFileTrack* track = nullptr;  // the file `index`
  int index = 0;
};

// The files that play, and why the last one left out was; nullptr when none.
static AudioSource* openFiles(const char* const* paths, int count, int rate, AudioSourceSkip skip, void* user,
                              AudioFailure* why) {
  AudioSource* s = new (std::nothrow) AudioSource;
  if (!s) {
    why->problem = AudioProblem::outOfMemory;
    return nullptr;
  }
  s->rate = rate;
  for (int i = 0; i < count; ++i) {
    AudioFileTrack* t = trackOpen(paths[i], rate, why);
    // Lengths far beyond any music (a week a file) still add up without overflow.
    if (t && trackLength(t) > INT64_MAX / 2 - s->length) {
      trackClose(t);
      t = nullptr;
      *why = AudioFailure{};
      why->problem = AudioProblem::tooLong;
    }
    if (!t) {
      if (skip) skip(user, paths[i], *why);
      continue;
    }
    s->paths.emplace_back(paths[i]);
    s->starts.push_back(s->length);
    s->seconds.push_back(trackSeconds(t));
    s->length += trackLength(t);
    // The first file stays open for the first read; the rest are opened as
    // they come.
    if (!s->track)
      s->track = t;
    else
      trackClose(t);
  }
  if (!s->track) {
    delete s;
    return nullptr;
  }
  *why = AudioFailure{};
  return s;
}

AudioSource* audioSourceOpenList(const char* const* paths, int count, int rate, AudioSourceSkip skip, void* user) {
  AudioFailure why;
  return openFiles(paths, count, rate, skip, user, &why);
}

AudioSource* audioSourceOpen(const char* path, int rate, AudioFailure* why) {
  AudioFailure ignored;
  return openFiles(&path, 1, rate, nullptr, nullptr, why ? why : &ignored);
}

void audioSourceClose(AudioSource* s) {
  if (!s) return;
  trackClose(s->track);
  delete s;
}

double audioSourceSeconds(const AudioSource* s) {
  double total = 0;
  for (double each : s->seconds) total += each;
  return total;
}

int64_t audioSourceLength(const AudioSource* s) { return s->length; }

int audioSourceFiles(const AudioSource* s) { return static_cast<int>(s->paths.size()); }

int audioSourceFileAt(const AudioSource* s, int64_t frame) {
  int i = 0;
  while (i + 1 < audioSourceFiles(s) && s->starts[i + 1] <= frame) ++i;
  return i;
}

int64_t audioSourceFileStart(const AudioSource* s, int index) { return s->starts[index]; }

const char* audioSourceFilePath(const AudioSource* s, int index) { return s->paths[index].c_str(); }

// Makes file `index` the one being read, from its frame `frame`.
static bool moveTo(AudioSource* s, int index, int64_t frame) {
  if (index != s->index || !s->track) {
    trackClose(s->track);
    s->track = trackOpen(s->paths[index].c_str(), s->rate, nullptr);
    s->index = index;
    if (!s->track) return false;
  }
  return trackSeek(s->track, frame);
}

bool audioSourceSeek(AudioSource* s, int64_t frame) {
  if (frame < 0 || frame > s->length) return false;
  const int i = audioSourceFileAt(s, frame);
  return moveTo(s, i, frame - s->starts[i]);
}

int audioSourceRead(AudioSource* s, float* stereo, int frames, bool loop) {
  const int files = audioSourceFiles(s);
  // One file loops by itself, across its own seam.
  if (files == 1) return s->track ? trackRead(s->track, stereo, frames, loop) : 0;
  int got = 0;
  // Each file at most once round: a list whose files all give out ends.
  for (int tries = 0; got < frames && tries <= files; ++tries) {
    if (s->track) {
      const int n = trackRead(s->track, stereo + 2 * got, frames - got, false);
      if (n > 0) tries = 0;
      got += n > 0 ? n : 0;
      if (got == frames) break;
    }
    // This file is over (or could not be opened again): the next one.
    int next = s->index + 1;
    if (next == files) {
      if (!loop) break;
      next = 0;
    }
    moveTo(s, next, 0);
  }
  return got;
}
