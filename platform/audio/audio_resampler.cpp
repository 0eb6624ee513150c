#include "audio_resampler.h"

#include <speex/speex_resampler.h>

#include "audio_problem.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// speexdsp's scale is 0 (fast) to 10 (best); 5 is its own default for
// desktop use: well under the spectrum's own leakage, a few per cent of a core.
constexpr int qualityLevel = 5;
}  // namespace

struct AudioResampler {
  SpeexResamplerState* state;
  int fromRate, toRate;
  // Converted frames waiting to be got: out[2 * first .. 2 * (first + count)).
  float* out;
  int capacity, first, count;
  bool flushed;
};

AudioResampler* audioResamplerCreate(int fromRate, int toRate) {
  if (fromRate < audioLowestFileRate || fromRate > audioHighestFileRate || toRate < audioLowestFileRate ||
      toRate > audioHighestFileRate)
    return nullptr;
  AudioResampler* r = new (std::nothrow) AudioResampler{};
  if (!r) return nullptr;
  int error = 0;
  r->state = speex_resampler_init(2, static_cast<spx_uint32_t>(fromRate), static_cast<spx_uint32_t>(toRate),
                                  qualityLevel, &error);
  if (!r->state) {
    delete r;
    return nullptr;
  }
  r->fromRate = fromRate;
  r->toRate = toRate;
  // The filter's delay is dropped from the front, so output frame n stands
  // for input time n / toRate, as the input's frame does.
  speex_resampler_skip_zeros(r->state);
  return r;
}

void audioResamplerDestroy(AudioResampler* r) {
  if (!r) return;
  speex_resampler_destroy(r->state);
  std::free(r->out);
  delete r;
}

static bool makeRoom(AudioResampler* r, int frames) {
  if (r->first > 0) {
    std::memmove(r->out, r->out + 2 * r->first, sizeof(float) * 2 * static_cast<size_t>(r->count));
    r->first = 0;
  }
  if (r->count + frames <= r->capacity) return true;
  const int capacity = r->count + frames;
  float* grown = static_cast<float*>(std::realloc(r->out, sizeof(float) * 2 * static_cast<size_t>(capacity)));
  if (!grown) return false;
  r->out = grown;
  r->capacity = capacity;
  return true;
}

static bool convert(AudioResampler* r, const float* stereo, int frames) {
  // Room for every frame the input can give, and a little for rounding.
  const long long most = static_cast<long long>(frames) * r->toRate / r->fromRate + 16;
  if (most > (1 << 24) || !makeRoom(r, static_cast<int>(most))) return false;
  spx_uint32_t inFrames = static_cast<spx_uint32_t>(frames);
  spx_uint32_t outFrames = static_cast<spx_uint32_t>(r->capacity - r->count);
  speex_resampler_process_interleaved_float(r->state, stereo, &inFrames, r->out + 2 * r->count, &outFrames);
  r->count += static_cast<int>(outFrames);
  return true;
}

bool audioResamplerPut(AudioResampler* r, const float* stereo, int frames) {
  if (r->flushed || frames < 0) return false;
  return convert(r, stereo, frames);
}

void audioResamplerFlush(AudioResampler* r) {
  if (r->flushed) return;
  // Silence as long as the filter's delay pushes the last input out.
  static const float silence[2 * 256] = {};
  int left = speex_resampler_get_input_latency(r->state);
  while (left > 0) {
    const int n = left < 256 ? left : 256;
    if (!convert(r, silence, n)) break;
    left -= n;
  }
  r->flushed = true;
}

int audioResamplerAvailable(const AudioResampler* r) { return r->count; }

int audioResamplerGet(AudioResampler* r, float* stereo, int frames) {
  const int n = frames < r->count ? (frames > 0 ? frames : 0) : r->count;
  // Nothing may have been put yet, and then there is no buffer to copy from.
  if (n == 0) return 0;
  std::memcpy(stereo, r->out + 2 * r->first, sizeof(float) * 2 * static_cast<size_t>(n));
  r->first += n;
  r->count -= n;
  if (r->count == 0) r->first = 0;
  return n;
}

void audioResamplerClear(AudioResampler* r) {
  speex_resampler_reset_mem(r->state);
  speex_resampler_skip_zeros(r->state);
  r->first = 0;
  r->count = 0;
  r->flushed = false;
}
