#include "audio_source.h"

#include <new>

#include "audio_decoder.h"
#ifdef NANI_AUDIO_LINKS_RESAMPLED
#include "audio_resampler.h"
#endif

namespace {
// Frames taken from the decoder at a time when converting.
constexpr int decodeBlockFrames = 2048;
}  // namespace

struct AudioSource {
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

AudioSource* audioSourceOpen(const char* path, int rate, AudioFailure* why) {
  AudioFailure ignored;
  if (!why) why = &ignored;
  AudioDecoder* decoder = audioDecoderOpen(path, why);
  if (!decoder) return nullptr;
  AudioSource* s = new (std::nothrow) AudioSource;
  if (!s) {
    audioDecoderClose(decoder);
    why->problem = AudioProblem::outOfMemory;
    return nullptr;
  }
  s->decoder = decoder;
  s->rate = rate;
  const int fileRate = audioDecoderRate(decoder);
  const int64_t fileLength = audioDecoderLength(decoder);
  s->length = fileRate == rate ? fileLength : (fileLength * rate + fileRate / 2) / fileRate;
  if (fileRate != rate) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    s->resampler = audioResamplerCreate(fileRate, rate);
    if (!s->resampler || s->length <= 0) {
      why->problem = s->length <= 0 ? AudioProblem::damaged : AudioProblem::outOfMemory;
      why->format = audioDecoderFormat(decoder);
      audioSourceClose(s);
      return nullptr;
    }
#else
    why->problem = AudioProblem::rateOutOfRange;
    why->format = audioDecoderFormat(decoder);
    why->rate = fileRate;
    audioSourceClose(s);
    return nullptr;
#endif
  }
  return s;
}

void audioSourceClose(AudioSource* s) {
  if (!s) return;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  audioResamplerDestroy(s->resampler);
#endif
  audioDecoderClose(s->decoder);
  delete s;
}

int audioSourceFileRate(const AudioSource* s) { return audioDecoderRate(s->decoder); }

double audioSourceSeconds(const AudioSource* s) {
  return static_cast<double>(audioDecoderLength(s->decoder)) / audioDecoderRate(s->decoder);
}

int64_t audioSourceLength(const AudioSource* s) { return s->length; }

bool audioSourceSeek(AudioSource* s, int64_t frame) {
  if (frame < 0 || frame > s->length) return false;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (s->resampler) {
    audioResamplerClear(s->resampler);
    s->flushed = false;
    const int fileRate = audioDecoderRate(s->decoder);
    int64_t at = (frame * fileRate + s->rate / 2) / s->rate;
    const int64_t fileLength = audioDecoderLength(s->decoder);
    if (at > fileLength) at = fileLength;
    return audioDecoderSeek(s->decoder, at);
  }
#endif
  return audioDecoderSeek(s->decoder, frame);
}

int audioSourceRead(AudioSource* s, float* stereo, int frames, bool loop) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  if (s->resampler) {
    // A looping file comes out of the decoder as one endless stream, so the
    // filter runs across the seam; only a real end is flushed.
    while (!s->flushed && audioResamplerAvailable(s->resampler) < frames) {
      const int got = audioDecoderRead(s->decoder, s->block, decodeBlockFrames, loop);
      if (got > 0 && !audioResamplerPut(s->resampler, s->block, got)) break;
      if (got < decodeBlockFrames) {
        audioResamplerFlush(s->resampler);
        s->flushed = true;
      }
    }
    return audioResamplerGet(s->resampler, stereo, frames);
  }
#endif
  return audioDecoderRead(s->decoder, stereo, frames, loop);
}
