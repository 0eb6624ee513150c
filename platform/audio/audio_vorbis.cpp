// Ogg Vorbis through vorbisfile, chained links included, each at its own
// rate.
#include "audio_codec.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Most frames one read of vorbisfile gives: a block of the longest window.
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
  int64_t length;
  // Only for a chained file whose links do not all share the first link's
  // rate; otherwise links is null and the file is read as it is. Then one
  // block is read ahead, so the rate of what comes next is known before it
  // is asked for.
  AudioCodecLink* links;
  int linkCount;
  // Frames read from the file and not yet passed on, of link `heldLink`.
  float* held;
  int heldCount, heldOffset, heldLink;
};

namespace {

size_t viewRead(void* out, size_t size, size_t count, void* source) {
  FileView* v = static_cast<FileView*>(source);
  const int64_t at = audioFileTell(v->file);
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
  return audioFileSeek(v->file, offset, whence);
}

long viewTell(void* source) { return static_cast<long>(audioFileTell(static_cast<FileView*>(source)->file)); }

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
bool mapLinks(VorbisDecoder* d, int rate) {
  const long count = ov_streams(&d->file);
  bool mixed = false;
  for (long i = 1; i < count; ++i) {
    const vorbis_info* info = ov_info(&d->file, static_cast<int>(i));
    if (!info || info->rate != rate) mixed = true;
  }
  if (!mixed) return true;
  d->links = static_cast<AudioCodecLink*>(std::calloc(static_cast<size_t>(count), sizeof(AudioCodecLink)));
  d->held = static_cast<float*>(std::malloc(sizeof(float) * 2 * heldFramesMost));
  if (!d->links || !d->held) return false;
  d->linkCount = static_cast<int>(count);
  int64_t start = 0;
  for (int i = 0; i < d->linkCount; ++i) {
    const vorbis_info* info = ov_info(&d->file, i);
    const int64_t length = ov_pcm_total(&d->file, i);
    if (!info || info->rate < minRate || info->rate > maxRate || length < 0) return false;
    d->links[i] = AudioCodecLink{static_cast<int>(info->rate), start, length};
    start += length;
  }
  d->heldLink = -1;
  return true;
}

void freeDecoder(VorbisDecoder* d) {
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

// A file whose links have other rates: the next block into d->held, unless
// some of the last one is still there. Its count, 0 at the end of the file,
// < 0 when it cannot go on.
long fillHeld(VorbisDecoder* d) {
  if (d->heldCount > 0) return d->heldCount;
  int link = 0, holes = 0;
  const long got = readBlock(d, d->held, heldFramesMost, &link, &holes);
  if (got <= 0) return got;
  d->heldCount = static_cast<int>(got);
  d->heldOffset = 0;
  d->heldLink = link >= 0 && link < d->linkCount ? link : d->linkCount - 1;
  return got;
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
  // Every link's frames at its own rate.
  const ogg_int64_t total = ov_pcm_total(&d->file, -1);
  bool ok = info && info->channels >= 1 && info->rate >= minRate && info->rate <= maxRate && total > 0 &&
            ov_seekable(&d->file);
  if (ok && total > mostFrames) {
    why->problem = AudioProblem::tooLong;
    ok = false;
  }
  if (ok) {
    d->length = total;
    ok = mapLinks(d, static_cast<int>(info->rate));
  }
  if (!ok) {
    // The file stays the caller's.
    ov_clear(&d->file);
    freeDecoder(d);
    return nullptr;
  }
  *rate = static_cast<int>(info->rate);
  *length = d->length;
  return d;
}

int64_t vorbisTell(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  int64_t pcm = ov_pcm_tell(&d->file);
  if (pcm < 0) return -1;
  // What is read ahead is not yet passed on.
  pcm -= d->heldCount;
  if (pcm < 0) pcm = 0;
  // A damaged file's page positions can claim more than its length.
  return pcm < d->length ? pcm : d->length;
}

bool vorbisSeek(void* state, int64_t frame) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  d->heldCount = 0;
  d->heldOffset = 0;
  if (!d->damaged) return ov_pcm_seek(&d->file, frame) == 0;
  return seekByReading(d, frame);
}

// To the end of the track: the decoder interface does the loop. A file of
// mixed rates passes on one block at a time, so that a read never goes past
// the rate the decoder was told (vorbisNextRate).
long vorbisRead(void* state, float* stereo, int max_frames) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  if (d->links) {
    const long got = fillHeld(d);
    if (got <= 0) return got;
    const int n = d->heldCount < max_frames ? d->heldCount : max_frames;
    std::memcpy(stereo, d->held + 2 * d->heldOffset, sizeof(float) * 2 * static_cast<size_t>(n));
    d->heldOffset += n;
    d->heldCount -= n;
    return n;
  }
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

int vorbisNextRate(void* state) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  if (!d->links || fillHeld(d) <= 0) return 0;
  return d->links[d->heldLink].rate;
}

const AudioCodecLink* vorbisLinks(void* state, int* count) {
  VorbisDecoder* d = static_cast<VorbisDecoder*>(state);
  *count = d->links ? d->linkCount : 0;
  return d->links;
}

// An Ogg page whose first packet is a Vorbis identification header.
bool vorbisSniff(const unsigned char* head, size_t size) {
  if (size < 28 || std::memcmp(head, "OggS", 4) != 0) return false;
  const size_t body = 27 + size_t{head[26]};
  return size >= body + 7 && head[body] == 1 && std::memcmp(head + body + 1, "vorbis", 6) == 0;
}

}  // namespace

const AudioCodec audioVorbisCodec = {"Ogg Vorbis", vorbisSniff, vorbisOpen,     vorbisClose, vorbisTell,
                                     vorbisSeek,   vorbisRead,  vorbisNextRate, vorbisLinks};
