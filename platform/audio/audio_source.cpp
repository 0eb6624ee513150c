#include "audio_source.h"

#include <new>
#include <string>
#include <vector>

#include "audio_decoder.h"
#ifdef NANI_AUDIO_LINKS_RESAMPLED
#include "audio_resampler.h"
#endif

namespace {
// Frames taken from the decoder at a time when converting.
constexpr int decodeBlockFrames = 2048;

// One file at the show's rate.
struct Track {
  AudioDecoder* decoder = nullptr;
  int rate = 0;
  int64_t length = 0;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  // Only when the file's rate differs from the show's.
  AudioResampler* resampler = nullptr;
  bool flushed = false;
  float block[2 * decodeBlockFrames];
#endif
};

void trackClose(Track* t) {
  if (!t) return;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  audioResamplerDestroy(t->resampler);
#endif
  audioDecoderClose(t->decoder);
  delete t;
}

Track* trackOpen(const char* path, int rate) {
  AudioDecoder* decoder = audioDecoderOpen(path);
  if (!decoder) return nullptr;
  Track* t = new (std::nothrow) Track;
  if (!t) {
    audioDecoderClose(decoder);
    return nullptr;
  }
  t->decoder = decoder;
  t->rate = rate;
  const int fileRate = audioDecoderRate(decoder);
  const int64_t fileLength = audioDecoderLength(decoder);
  t->length = fileRate == rate ? fileLength : (fileLength * rate + fileRate / 2) / fileRate;
  if (fileRate != rate) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    t->resampler = audioResamplerCreate(fileRate, rate);
    if (!t->resampler || t->length <= 0) {
      trackClose(t);
      return nullptr;
    }
#else
    trackClose(t);
    return nullptr;
#endif
  }
  return t;
}

bool trackSeek(Track* t, int64_t frame) {
  if (frame < 0 || frame > t->length) return false;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (t->resampler) {
    audioResamplerClear(t->resampler);
    t->flushed = false;
    const int fileRate = audioDecoderRate(t->decoder);
    int64_t at = (frame * fileRate + t->rate / 2) / t->rate;
    const int64_t fileLength = audioDecoderLength(t->decoder);
    if (at > fileLength) at = fileLength;
    return audioDecoderSeek(t->decoder, at);
  }
#endif
  return audioDecoderSeek(t->decoder, frame);
}

int trackRead(Track* t, float* stereo, int frames, bool loop) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (t->resampler) {
    // A looping file comes out of the decoder as one endless stream, so the
    // filter runs across the seam; only a real end is flushed.
    while (!t->flushed && audioResamplerAvailable(t->resampler) < frames) {
      const int got = audioDecoderRead(t->decoder, t->block, decodeBlockFrames, loop);
      if (got > 0 && !audioResamplerPut(t->resampler, t->block, got)) break;
      if (got < decodeBlockFrames) {
        audioResamplerFlush(t->resampler);
        t->flushed = true;
      }
    }
    return audioResamplerGet(t->resampler, stereo, frames);
  }
#endif
  return audioDecoderRead(t->decoder, stereo, frames, loop);
}

}  // namespace

// The files one after the other. Only the file being read is open; the
// next is opened when the one before gives out, inside the read that needs
// it, so the sound runs on across the change.
struct AudioSource {
  int rate = 0;
  std::vector<std::string> paths;
  std::vector<int64_t> starts;  // frame of the list each file starts at
  std::vector<double> seconds;  // each file's own length
  int64_t length = 0;
  Track* track = nullptr;  // the file `index`
  int index = 0;
};

AudioSource* audioSourceOpenList(const char* const* paths, int count, int rate, AudioSourceSkip skip,
                                 void* user) {
  AudioSource* s = new (std::nothrow) AudioSource;
  if (!s) return nullptr;
  s->rate = rate;
  for (int i = 0; i < count; ++i) {
    Track* t = trackOpen(paths[i], rate);
    if (!t) {
      if (skip) skip(user, paths[i]);
      continue;
    }
    s->paths.emplace_back(paths[i]);
    s->starts.push_back(s->length);
    s->seconds.push_back(static_cast<double>(audioDecoderLength(t->decoder)) / audioDecoderRate(t->decoder));
    s->length += t->length;
    // The first file stays open for the first read; the rest are opened as
    // they come.
    if (!s->track) s->track = t;
    else trackClose(t);
  }
  if (!s->track) {
    delete s;
    return nullptr;
  }
  return s;
}

AudioSource* audioSourceOpen(const char* path, int rate) {
  return audioSourceOpenList(&path, 1, rate, nullptr, nullptr);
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
    s->track = trackOpen(s->paths[index].c_str(), s->rate);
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
