// Ogg Vorbis through vorbisfile, chained links included.
#include "audio_codec.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef NANI_AUDIO_RESAMPLE
#include <SDL.h>
#endif

namespace {

// Frames taken from the file at a time when links are converted.
constexpr int kHeldFrames = 4096;

// One link of a chained file: where it lies in the file's own sample count
// and in the decoder's frames at the first link's rate.
struct Link {
  int rate;
  int64_t pcmStart, pcmLength;
  int64_t start, length;
};

}  // namespace

struct VorbisDecoder {
  OggVorbis_File file;
  FILE* stream;
  int rate;
  int64_t length;
  // Only for a chained file whose links do not all share the first link's
  // rate; otherwise links is null and the file is read as it is.
  Link* links;
  int linkCount;
#ifdef NANI_AUDIO_RESAMPLE
  SDL_AudioStream* converter;  // for the link `converterLink`, or null
  int converterLink;
  bool converterFlushed;
#endif
  // Frames read from the file and not yet passed on, of link `heldLink`.
  float* held;
  int heldCount, heldOffset, heldLink;
};

namespace {

// Fills d->links when some link has another rate than the first.
bool mapLinks(VorbisDecoder* d) {
  const long count = ov_streams(&d->file);
  bool mixed = false;
  for (long i = 1; i < count; ++i) {
    const vorbis_info* info = ov_info(&d->file, static_cast<int>(i));
    if (!info || info->rate != d->rate) mixed = true;
  }
  if (!mixed) return true;
  d->links = static_cast<Link*>(std::calloc(static_cast<size_t>(count), sizeof(Link)));
  d->held = static_cast<float*>(std::malloc(sizeof(float) * 2 * kHeldFrames));
  if (!d->links || !d->held) return false;
  d->linkCount = static_cast<int>(count);
  int64_t pcm = 0, frames = 0;
  for (int i = 0; i < d->linkCount; ++i) {
    const vorbis_info* info = ov_info(&d->file, i);
    const int64_t length = ov_pcm_total(&d->file, i);
    if (!info || info->rate <= 0 || length < 0) return false;
#ifndef NANI_AUDIO_RESAMPLE
    // Without a converter the track ends before the first link at another rate.
    if (info->rate != d->rate) {
      d->linkCount = i;
      break;
    }
#endif
    Link& link = d->links[i];
    link.rate = static_cast<int>(info->rate);
    link.pcmStart = pcm;
    link.pcmLength = length;
    link.start = frames;
    link.length = (length * d->rate + link.rate / 2) / link.rate;
    pcm += length;
    frames += link.length;
  }
  d->length = frames;
  d->heldLink = -1;
#ifdef NANI_AUDIO_RESAMPLE
  d->converterLink = -1;
#endif
  return true;
}

void dropConverter(VorbisDecoder* d) {
  d->heldCount = 0;
  d->heldOffset = 0;
#ifdef NANI_AUDIO_RESAMPLE
  if (d->converter) SDL_FreeAudioStream(d->converter);
  d->converter = nullptr;
  d->converterLink = -1;
#endif
}

void freeDecoder(VorbisDecoder* d) {
  dropConverter(d);
  std::free(d->links);
  std::free(d->held);
  std::free(d);
}

// One block from the file as stereo frames into `out`: the count (0 at the
// end of the file, < 0 when it cannot go on) and the link it came from.
// `holes` counts the damaged pages skipped so far by the caller's read.
long readBlock(VorbisDecoder* d, float* out, int maxFrames, int* link, int* holes) {
  for (;;) {
    float** pcm = nullptr;
    const long got = ov_read_float(&d->file, &pcm, maxFrames, link);
    if (got == OV_HOLE) {
      // A lost or damaged page: decoding picks up at the next good one.
      if (++*holes > 64) return -1;
      continue;
    }
    if (got <= 0) return got < 0 ? -1 : 0;
    const vorbis_info* info = ov_info(&d->file, *link);
    const int channels = info ? info->channels : 0;
    if (channels < 1) return -1;
    const float* left = pcm[0];
    const float* right = pcm[audioVorbisRightChannel(channels)];
    for (long i = 0; i < got; ++i) {
      out[2 * i] = left[i];
      out[2 * i + 1] = right[i];
    }
    return got;
  }
}

// Reading a file whose links have other rates: each link at another rate
// goes through a converter of its own, flushed at the link's end so that no
// sound of one link is lost or smeared into the next.
int readConverted(VorbisDecoder* d, float* stereo, int max_frames) {
  int done = 0;
  while (done < max_frames) {
#ifdef NANI_AUDIO_RESAMPLE
    if (d->converter) {
      const int bytes = SDL_AudioStreamGet(d->converter, stereo + 2 * done,
                                           (max_frames - done) * static_cast<int>(2 * sizeof(float)));
      if (bytes < 0) break;
      if (bytes > 0) {
        done += bytes / static_cast<int>(2 * sizeof(float));
        continue;
      }
      if (d->converterFlushed) {
        SDL_FreeAudioStream(d->converter);
        d->converter = nullptr;
        d->converterLink = -1;
      }
    }
#endif
    if (d->heldCount == 0) {
      int link = 0, holes = 0;
      const long got = readBlock(d, d->held, kHeldFrames, &link, &holes);
      if (got < 0) break;
      if (got == 0) {
#ifdef NANI_AUDIO_RESAMPLE
        if (d->converter && !d->converterFlushed) {
          SDL_AudioStreamFlush(d->converter);
          d->converterFlushed = true;
          continue;
        }
#endif
        break;
      }
      d->heldCount = static_cast<int>(got);
      d->heldOffset = 0;
      d->heldLink = link;
    }
    const int linkRate = d->heldLink >= 0 && d->heldLink < d->linkCount ? d->links[d->heldLink].rate : 0;
#ifdef NANI_AUDIO_RESAMPLE
    // What the converter still holds of an earlier link comes first.
    if (d->converter && d->converterLink != d->heldLink) {
      if (!d->converterFlushed) SDL_AudioStreamFlush(d->converter);
      d->converterFlushed = true;
      continue;
    }
#endif
    if (linkRate == d->rate) {
      const int n = d->heldCount < max_frames - done ? d->heldCount : max_frames - done;
      std::memcpy(stereo + 2 * done, d->held + 2 * d->heldOffset, sizeof(float) * 2 * static_cast<size_t>(n));
      d->heldOffset += n;
      d->heldCount -= n;
      done += n;
      continue;
    }
#ifdef NANI_AUDIO_RESAMPLE
    if (!d->converter) {
      d->converter = SDL_NewAudioStream(AUDIO_F32SYS, 2, linkRate, AUDIO_F32SYS, 2, d->rate);
      if (!d->converter) break;
      d->converterLink = d->heldLink;
      d->converterFlushed = false;
    }
    if (SDL_AudioStreamPut(d->converter, d->held + 2 * d->heldOffset,
                           d->heldCount * static_cast<int>(2 * sizeof(float))) != 0)
      break;
    d->heldCount = 0;
#else
    // Without a converter a link at another rate cannot be played right:
    // the track ends before it.
    d->heldCount = 0;
    break;
#endif
  }
  return done;
}

// The stream is closed here, not by vorbisfile, so that a failed open leaves
// it to the caller.
void dropDecoder(VorbisDecoder* d) {
  ov_clear(&d->file);
  freeDecoder(d);
}

void vorbisClose(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  std::fclose(d->stream);
  dropDecoder(d);
}

void* vorbisOpen(FILE* f, int* rate, int64_t* length) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(std::calloc(1, sizeof(VorbisDecoder)));
  if (!d) return nullptr;
  if (ov_open_callbacks(f, &d->file, nullptr, 0, OV_CALLBACKS_NOCLOSE) != 0) {
    std::free(d);
    return nullptr;
  }
  const vorbis_info* info = ov_info(&d->file, 0);
  const ogg_int64_t total = ov_pcm_total(&d->file, -1);
  if (!info || info->channels < 1 || info->rate <= 0 || total <= 0 || !ov_seekable(&d->file)) {
    dropDecoder(d);
    return nullptr;
  }
  d->rate = static_cast<int>(info->rate);
  d->length = total;
  if (!mapLinks(d) || d->length <= 0) {
    dropDecoder(d);
    return nullptr;
  }
  d->stream = f;
  *rate = d->rate;
  *length = d->length;
  return d;
}

int64_t vorbisTell(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  const int64_t pcm = ov_pcm_tell(&d->file);
  if (!d->links || pcm < 0) return pcm;
  for (int i = d->linkCount - 1; i >= 0; --i) {
    const Link& link = d->links[i];
    if (pcm >= link.pcmStart) return link.start + (pcm - link.pcmStart) * d->rate / link.rate;
  }
  return pcm;
}

bool vorbisSeek(void* state, int64_t frame) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  if (!d->links) return ov_pcm_seek(&d->file, frame) == 0;
  dropConverter(d);
  int i = 0;
  while (i + 1 < d->linkCount && frame >= d->links[i + 1].start) ++i;
  const Link& link = d->links[i];
  int64_t pcm = link.pcmStart + (frame - link.start) * link.rate / d->rate;
  if (pcm > link.pcmStart + link.pcmLength) pcm = link.pcmStart + link.pcmLength;
  return ov_pcm_seek(&d->file, pcm) == 0;
}

long vorbisRead(void* state, float* stereo, int max_frames) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  if (d->links) return readConverted(d, stereo, max_frames);
  int done = 0;
  int holes = 0;
  while (done < max_frames) {
    int link = 0;
    const long got = readBlock(d, stereo + 2 * done, max_frames - done, &link, &holes);
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    done += static_cast<int>(got);
  }
  return done;
}

// An Ogg page whose first packet is a Vorbis identification header.
bool vorbisSniff(const unsigned char* head, size_t size) {
  if (size < 28 || std::memcmp(head, "OggS", 4) != 0) return false;
  const size_t body = 27 + size_t{head[26]};
  return size >= body + 7 && head[body] == 1 && std::memcmp(head + body + 1, "vorbis", 6) == 0;
}

}  // namespace

const AudioCodec audioVorbisCodec = {"Ogg Vorbis", vorbisSniff, vorbisOpen, vorbisClose,
                                     vorbisTell, vorbisSeek, vorbisRead};
