// Ogg Vorbis through vorbisfile, chained links included.
#include "audio_codec.h"

#include "audio_resampler.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#endif

namespace {

bool vorbisSeek(void* state, int64_t frame);

// Frames taken from the file at a time when links are converted.
constexpr int heldFramesMost = 4096;

// Bounds on what a file may ask for. Rates and links: audio_problem.h's, the
// same for every format (libvorbisfile recurses once per chained stream when
// it opens a file and keeps every link's codebooks, so a file of tens of
// thousands of tiny links would take the stack, a browser's first, and
// hundreds of megabytes). Length: a week at the top rate, so frame
// arithmetic stays far from overflow.
constexpr long minRate = audioLowestFileRate;
constexpr long maxRate = audioHighestFileRate;
constexpr int maxLinks = audioMostLinks;
constexpr int64_t mostFrames = int64_t(7) * 24 * 3600 * maxRate;

// One link of a chained file: where it lies in the file's own sample count
// and in the decoder's frames at the first link's rate.
struct Link {
  int rate;
  int64_t pcmStart, pcmLength;
  int64_t start, length;
};

}  // namespace

// The part of the file libvorbisfile is shown: up to the end of the last
// good page, so junk after the music is never searched through.
struct FileView {
  FILE* file;
  int64_t end;
};

struct VorbisDecoder {
  OggVorbis_File file;
  FileView view;
  // A page failed its check somewhere: libvorbisfile's seeking trusts what it
  // reads (and has faulted on such files), so seeking reopens the file and
  // decodes forward instead.
  bool damaged;
  int rate;
  int64_t length;
  // Only for a chained file whose links do not all share the first link's
  // rate; otherwise links is null and the file is read as it is.
  Link* links;
  int linkCount;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  AudioResampler* converter;  // for the link `converterLink`, or null
  int converterLink;
  bool converterFlushed;
#endif
  // Frames read from the file and not yet passed on, of link `heldLink`.
  float* held;
  int heldCount, heldOffset, heldLink;
};

namespace {

size_t viewRead(void* out, size_t size, size_t count, void* source) {
  FileView* v = static_cast<FileView*>(source);
  const int64_t at = ftello(v->file);
  if (at < 0 || size == 0) return 0;
  const int64_t left = v->end > at ? v->end - at : 0;
  size_t items = count;
  if (static_cast<uint64_t>(left) / size < items) items = static_cast<size_t>(static_cast<uint64_t>(left) / size);
  return std::fread(out, size, items, v->file);
}

int viewSeek(void* source, ogg_int64_t offset, int whence) {
  FileView* v = static_cast<FileView*>(source);
  if (whence == SEEK_END) {
    offset += v->end;
    whence = SEEK_SET;
  }
  return fseeko(v->file, static_cast<off_t>(offset), whence);
}

long viewTell(void* source) { return static_cast<long>(ftello(static_cast<FileView*>(source)->file)); }

const ov_callbacks viewCallbacks = {viewRead, viewSeek, nullptr, viewTell};

// One pass over the file's pages before libvorbisfile sees it, in bounded
// memory: counts the chained streams, checks each Vorbis link's rate, and
// finds the end of the last page whose checksum holds. Fills view->end and
// *damaged (some bytes were not a good page, or a stream lost a page); false,
// with *why said, when the file is refused.
bool scanPages(FileView* view, bool* damaged, AudioFailure* why) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  std::rewind(view->file);
  int64_t offset = 0, end = 0;
  int streams = 0;
  int serial = 0;
  long nextPage = -1;
  bool ok = true, lastWasBos = false;
  *damaged = false;
  for (;;) {
    ogg_page page;
    const long got = ogg_sync_pageseek(&sync, &page);
    if (got < 0) {
      *damaged = true;
      offset -= got;
      continue;
    }
    if (got == 0) {
      char* buffer = ogg_sync_buffer(&sync, 65536);
      const size_t n = buffer ? std::fread(buffer, 1, 65536, view->file) : 0;
      if (n == 0) break;
      ogg_sync_wrote(&sync, static_cast<long>(n));
      continue;
    }
    offset += got;
    end = offset;
    if (ogg_page_bos(&page)) {
      // Streams side by side in one link share its start; a link begins at
      // the first start page after pages of the one before.
      if (!lastWasBos || streams == 0) ++streams;
      if (streams > maxLinks) {
        why->problem = AudioProblem::tooManyLinks;
        ok = false;
        break;
      }
      const unsigned char* body = page.body;
      if (page.body_len >= 30 && body[0] == 1 && std::memcmp(body + 1, "vorbis", 6) == 0) {
        const uint32_t rawRate = static_cast<uint32_t>(body[12]) | static_cast<uint32_t>(body[13]) << 8 |
                                 static_cast<uint32_t>(body[14]) << 16 | static_cast<uint32_t>(body[15]) << 24;
        if (rawRate < minRate || rawRate > maxRate) {
          why->problem = AudioProblem::rateOutOfRange;
          why->rate = rawRate;
          ok = false;
          break;
        }
        serial = ogg_page_serialno(&page);
        nextPage = ogg_page_pageno(&page) + 1;
      }
      lastWasBos = true;
      continue;
    }
    lastWasBos = false;
    if (nextPage >= 0 && ogg_page_serialno(&page) == serial) {
      if (ogg_page_pageno(&page) != nextPage) *damaged = true;
      nextPage = ogg_page_pageno(&page) + 1;
    }
  }
  ogg_sync_clear(&sync);
  view->end = end;
  std::rewind(view->file);
  return ok;
}

// libvorbisfile (1.3.7) opens a chained file whose first link's sound fits
// in one page with that page's packets dropped, so decoding starts at the
// second link: its raw seek keeps the packets of a link's only page when it
// enters the link from another one, but not when the link is already the
// current one, as at open. So the start is reached again by way of the
// second link.
void startAtFirstLink(OggVorbis_File* file) {
  if (file->links < 2 || ov_pcm_tell(file) <= 0) return;
  if (ov_raw_seek(file, file->offsets[1]) == 0) ov_raw_seek(file, 0);
}

// Opens libvorbisfile on the view; the file stays ours either way.
bool openVorbis(VorbisDecoder* d) {
  std::rewind(d->view.file);
  if (ov_open_callbacks(&d->view, &d->file, nullptr, 0, viewCallbacks) != 0) return false;
  startAtFirstLink(&d->file);
  return true;
}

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
  d->held = static_cast<float*>(std::malloc(sizeof(float) * 2 * heldFramesMost));
  if (!d->links || !d->held) return false;
  d->linkCount = static_cast<int>(count);
  int64_t pcm = 0, frames = 0;
  for (int i = 0; i < d->linkCount; ++i) {
    const vorbis_info* info = ov_info(&d->file, i);
    const int64_t length = ov_pcm_total(&d->file, i);
    if (!info || info->rate < minRate || info->rate > maxRate || length < 0) return false;
#ifndef NANI_AUDIO_LINKS_RESAMPLED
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
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  d->converterLink = -1;
#endif
  return true;
}

void dropConverter(VorbisDecoder* d) {
  d->heldCount = 0;
  d->heldOffset = 0;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
  audioResamplerDestroy(d->converter);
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

// Vorbis channel order puts front right second for 2 and 4 channels and third
// (after centre) for 3, 5, 6, 7 and 8.
int rightChannel(int channels) {
  if (channels == 1) return 0;
  if (channels == 2 || channels == 4) return 1;
  return 2;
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
    const float* right = pcm[rightChannel(channels)];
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
int readConverted(VorbisDecoder* d, float* stereo, int max_frames, bool loop) {
  int done = 0;
  int wrappedAt = -1;
  while (done < max_frames) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    if (d->converter) {
      const int got = audioResamplerGet(d->converter, stereo + 2 * done, max_frames - done);
      if (got > 0) {
        done += got;
        continue;
      }
      if (d->converterFlushed) {
        audioResamplerDestroy(d->converter);
        d->converter = nullptr;
        d->converterLink = -1;
      }
    }
#endif
    if (d->heldCount == 0) {
      int link = 0, holes = 0;
      const long got = readBlock(d, d->held, heldFramesMost, &link, &holes);
      if (got < 0) break;
      if (got == 0) {
#ifdef NANI_AUDIO_LINKS_RESAMPLED
        if (d->converter && !d->converterFlushed) {
          audioResamplerFlush(d->converter);
          d->converterFlushed = true;
          continue;
        }
#endif
        if (!loop || wrappedAt == done) break;
        if (!vorbisSeek(d, 0)) break;
        wrappedAt = done;
        continue;
      }
      d->heldCount = static_cast<int>(got);
      d->heldOffset = 0;
      d->heldLink = link;
    }
    const int linkRate = d->heldLink >= 0 && d->heldLink < d->linkCount ? d->links[d->heldLink].rate : 0;
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    // What the converter still holds of an earlier link comes first.
    if (d->converter && d->converterLink != d->heldLink) {
      if (!d->converterFlushed) audioResamplerFlush(d->converter);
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
#ifdef NANI_AUDIO_LINKS_RESAMPLED
    if (!d->converter) {
      d->converter = audioResamplerCreate(linkRate, d->rate);
      if (!d->converter) break;
      d->converterLink = d->heldLink;
      d->converterFlushed = false;
    }
    if (!audioResamplerPut(d->converter, d->held + 2 * d->heldOffset, d->heldCount)) break;
    d->heldCount = 0;
#else
    // Without a converter a link at another rate cannot be played right:
    // the track ends before it.
    d->heldCount = 0;
    if (!loop || wrappedAt == done) break;
    if (!vorbisSeek(d, 0)) break;
    wrappedAt = done;
#endif
  }
  return done;
}

// Seeking in a damaged file: open it again and decode up to the frame, so
// nothing but the plain forward read ever touches its pages.
bool seekByReading(VorbisDecoder* d, int64_t pcm) {
  ov_clear(&d->file);
  if (!openVorbis(d)) {
    // ov_clear left the struct empty, so closing later stays safe.
    std::memset(&d->file, 0, sizeof d->file);
    return false;
  }
  while (pcm > 0) {
    float** samples = nullptr;
    int link = 0;
    const long got = ov_read_float(&d->file, &samples, pcm < 4096 ? static_cast<int>(pcm) : 4096, &link);
    if (got == OV_HOLE) continue;
    if (got <= 0) return false;
    pcm -= got;
  }
  return true;
}

void vorbisClose(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  ov_clear(&d->file);
  std::fclose(d->view.file);
  freeDecoder(d);
}

void* vorbisOpen(FILE* f, int* rate, int64_t* length, AudioFailure* why) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(std::calloc(1, sizeof(VorbisDecoder)));
  if (!d) return nullptr;
  d->view.file = f;
  if (!scanPages(&d->view, &d->damaged, why) || !openVorbis(d)) {
    std::free(d);
    return nullptr;
  }
  const vorbis_info* info = ov_info(&d->file, 0);
  const ogg_int64_t total = ov_pcm_total(&d->file, -1);
  bool ok = info && info->channels >= 1 && info->rate >= minRate && info->rate <= maxRate && total > 0 &&
            ov_seekable(&d->file);
  if (ok && total > mostFrames) {
    why->problem = AudioProblem::tooLong;
    ok = false;
  }
  if (ok) {
    d->rate = static_cast<int>(info->rate);
    d->length = total;
    ok = mapLinks(d) && d->length > 0;
  }
  if (!ok) {
    // The file stays the caller's.
    ov_clear(&d->file);
    freeDecoder(d);
    return nullptr;
  }
  *rate = d->rate;
  *length = d->length;
  return d;
}

int64_t vorbisTell(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  int64_t pcm = ov_pcm_tell(&d->file);
  if (pcm < 0) return -1;
  if (d->links) {
    for (int i = d->linkCount - 1; i >= 0; --i) {
      const Link& link = d->links[i];
      if (pcm >= link.pcmStart) {
        // Past the last link's end only in a damaged file; kept from overflowing.
        const int64_t into = pcm - link.pcmStart < link.pcmLength ? pcm - link.pcmStart : link.pcmLength;
        pcm = link.start + into * d->rate / link.rate;
        break;
      }
    }
  }
  // A damaged file's page positions can claim more than its length.
  return pcm < d->length ? pcm : d->length;
}

bool vorbisSeek(void* state, int64_t frame) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  int64_t pcm = frame;
  if (d->links) {
    dropConverter(d);
    int i = 0;
    while (i + 1 < d->linkCount && frame >= d->links[i + 1].start) ++i;
    const Link& link = d->links[i];
    pcm = link.pcmStart + (frame - link.start) * link.rate / d->rate;
    if (pcm > link.pcmStart + link.pcmLength) pcm = link.pcmStart + link.pcmLength;
  }
  if (!d->damaged) return ov_pcm_seek(&d->file, pcm) == 0;
  return seekByReading(d, pcm);
}

// To the end of the track: the decoder interface does the loop.
long vorbisRead(void* state, float* stereo, int max_frames) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  if (d->links) return readConverted(d, stereo, max_frames, false);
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
