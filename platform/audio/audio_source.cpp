#include "audio_source.h"

#include <new>

#include "audio_decoder.h"
#ifdef NANI_AUDIO_LINKS_RESAMPLED
#include "audio_resampler.h"
#endif

namespace {
// Frames taken from the decoder at a time when converting.
constexpr int kBlock = 2048;
}  // namespace

struct AudioSource {
  AudioDecoder* decoder = nullptr;
  int rate = 0;
  int64_t length = 0;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  // Only when the file's rate differs from the show's.
  AudioResampler* resampler = nullptr;
  bool flushed = false;
  float block[2 * kBlock];
#endif
};

AudioSource* audio_source_open(const char* path, int rate) {
  AudioDecoder* decoder = audio_decoder_open(path);
  if (!decoder) return nullptr;
  AudioSource* s = new (std::nothrow) AudioSource;
  if (!s) {
    audio_decoder_close(decoder);
    return nullptr;
  }
  s->decoder = decoder;
  s->rate = rate;
  const int fileRate = audio_decoder_rate(decoder);
  const int64_t fileLength = audio_decoder_length(decoder);
  s->length = fileRate == rate ? fileLength : (fileLength * rate + fileRate / 2) / fileRate;
  if (fileRate != rate) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    s->resampler = audio_resampler_create(fileRate, rate);
    if (!s->resampler || s->length <= 0) {
      audio_source_close(s);
      return nullptr;
    }
#else
    audio_source_close(s);
    return nullptr;
#endif
  }
  return s;
}

void audio_source_close(AudioSource* s) {
  if (!s) return;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  audio_resampler_destroy(s->resampler);
#endif
  audio_decoder_close(s->decoder);
  delete s;
}

int audio_source_file_rate(const AudioSource* s) { return audio_decoder_rate(s->decoder); }

double audio_source_seconds(const AudioSource* s) {
  return static_cast<double>(audio_decoder_length(s->decoder)) / audio_decoder_rate(s->decoder);
}

int64_t audio_source_length(const AudioSource* s) { return s->length; }

bool audio_source_seek(AudioSource* s, int64_t frame) {
  if (frame < 0 || frame > s->length) return false;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (s->resampler) {
    audio_resampler_clear(s->resampler);
    s->flushed = false;
    const int fileRate = audio_decoder_rate(s->decoder);
    int64_t at = (frame * fileRate + s->rate / 2) / s->rate;
    const int64_t fileLength = audio_decoder_length(s->decoder);
    if (at > fileLength) at = fileLength;
    return audio_decoder_seek(s->decoder, at);
  }
#endif
  return audio_decoder_seek(s->decoder, frame);
}

int audio_source_read(AudioSource* s, float* stereo, int frames, bool loop) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (s->resampler) {
    // A looping file comes out of the decoder as one endless stream, so the
    // filter runs across the seam; only a real end is flushed.
    while (!s->flushed && audio_resampler_available(s->resampler) < frames) {
      const int got = audio_decoder_read(s->decoder, s->block, kBlock, loop);
      if (got > 0 && !audio_resampler_put(s->resampler, s->block, got)) break;
      if (got < kBlock) {
        audio_resampler_flush(s->resampler);
        s->flushed = true;
      }
    }
    return audio_resampler_get(s->resampler, stereo, frames);
  }
#endif
  return audio_decoder_read(s->decoder, stereo, frames, loop);
}
