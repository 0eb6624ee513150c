#include "audio_decoder.h"

#include <vorbis/vorbisfile.h>

#include <cstdlib>

struct AudioDecoder {
  OggVorbis_File file;
  int rate;
  int64_t length;
};

AudioDecoder* audio_decoder_open(const char* path) {
  if (!path) return nullptr;
  AudioDecoder* d = static_cast<AudioDecoder*>(std::calloc(1, sizeof(AudioDecoder)));
  if (!d) return nullptr;
  // ov_fopen closes the file itself when the stream is not Vorbis.
  if (ov_fopen(path, &d->file) != 0) {
    std::free(d);
    return nullptr;
  }
  const vorbis_info* info = ov_info(&d->file, 0);
  const ogg_int64_t total = ov_pcm_total(&d->file, -1);
  if (!info || info->channels < 1 || info->rate <= 0 || total <= 0 || !ov_seekable(&d->file)) {
    ov_clear(&d->file);
    std::free(d);
    return nullptr;
  }
  d->rate = static_cast<int>(info->rate);
  d->length = total;
  return d;
}

void audio_decoder_close(AudioDecoder* d) {
  if (!d) return;
  ov_clear(&d->file);
  std::free(d);
}

int audio_decoder_rate(const AudioDecoder* d) { return d->rate; }
int64_t audio_decoder_length(const AudioDecoder* d) { return d->length; }

int64_t audio_decoder_tell(const AudioDecoder* d) {
  return ov_pcm_tell(const_cast<OggVorbis_File*>(&d->file));
}

bool audio_decoder_seek(AudioDecoder* d, int64_t frame) {
  if (frame < 0 || frame > d->length) return false;
  return ov_pcm_seek(&d->file, frame) == 0;
}

// Vorbis channel order puts front right second for 2 and 4 channels and third
// (after centre) for 3, 5, 6, 7 and 8.
static int rightChannel(int channels) {
  if (channels == 1) return 0;
  if (channels == 2 || channels == 4) return 1;
  return 2;
}

int audio_decoder_read(AudioDecoder* d, float* stereo, int max_frames, bool loop) {
  int done = 0;
  int holes = 0;
  // Where the last wrap to the start happened: coming back to the end without
  // a frame since means the file stopped decoding, and must not spin.
  int wrappedAt = -1;
  while (done < max_frames) {
    float** pcm = nullptr;
    int link = 0;
    const long got = ov_read_float(&d->file, &pcm, max_frames - done, &link);
    if (got == OV_HOLE) {
      // A lost or damaged page: decoding picks up at the next good one.
      if (++holes > 64) break;
      continue;
    }
    if (got < 0) break;
    if (got == 0) {
      if (!loop || wrappedAt == done) break;
      if (!audio_decoder_seek(d, 0)) break;
      wrappedAt = done;
      continue;
    }
    const vorbis_info* info = ov_info(&d->file, link);
    const int channels = info ? info->channels : 0;
    if (channels < 1) break;
    const float* left = pcm[0];
    const float* right = pcm[rightChannel(channels)];
    float* out = stereo + 2 * done;
    for (long i = 0; i < got; ++i) {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
    done += static_cast<int>(got);
  }
  return done;
}
