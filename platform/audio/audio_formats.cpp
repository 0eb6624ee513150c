// The decoder interface over the formats: which one a file is, from its
// first bytes, and what every format does alike (the loop, argument checks).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "audio_codec.h"
#include "audio_decoder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct AudioDecoder {
  const AudioCodec* codec;
  void* state;
  int rate;
  int64_t length;
  // The codec's links, or the one stretch of a file at one rate.
  const AudioCodecLink* links;
  int linkCount;
  AudioCodecLink whole;
};

namespace {

// No music lasts a week; a file that says so has a damaged length (an Ogg
// page's position near 2^62, say), and keeping lengths below it keeps every
// product of a length and a rate far inside 64 bits.
constexpr int64_t mostSeconds = int64_t{7} * 24 * 3600;

// The Ogg ones first: their sniff is exact. MP3 last, as its frame sync is
// the weakest sign.
const AudioCodec* const codecs[] = {&audioVorbisCodec, &audioOpusCodec, &audioFlacCodec, &audioWavCodec,
                                    &audioMp3Codec};

// Bytes looked at to tell the format: an Ogg page's header with all its
// lacing values is at most 282, two MP3 frame headers at most 2885 apart.
constexpr size_t headBytes = 4096;
constexpr int mostTags = 4;

// fopen, but a FIFO or device is refused instead of waited on: opening a FIFO
// blocks until something writes into it.
FILE* openRegular(const char* path, AudioFailure* why) {
#ifdef _WIN32
  // A folder or a device is told apart before fopen, which says only
  // "Permission denied" of a folder.
  const AudioFailure found = audioProblemOfPath(path);
  if (found.problem != AudioProblem::none && found.problem != AudioProblem::empty) {
    *why = found;
    return nullptr;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    why->problem = errno == ENOENT ? AudioProblem::missing : AudioProblem::unreadable;
    why->errorNumber = errno;
  }
  return f;
#else
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why->problem = errno == ENOENT || errno == ENOTDIR ? AudioProblem::missing : AudioProblem::unreadable;
    why->errorNumber = errno;
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    why->problem = AudioProblem::unreadable;
    why->errorNumber = errno;
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    why->problem = S_ISDIR(info.st_mode) ? AudioProblem::folder : AudioProblem::notRegular;
    why->kind = audioFileKind(static_cast<unsigned>(info.st_mode));
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    why->problem = AudioProblem::unreadable;
    why->errorNumber = errno;
    close(fd);
  }
  return f;
#endif
}

// The format whose sniff takes the file's first bytes. An ID3v2 tag in front
// (MP3's, sometimes FLAC's) is stepped over: the format is what follows it.
const AudioCodec* findCodec(FILE* f, AudioFailure* why) {
  unsigned char head[headBytes];
  int64_t at = 0;
  for (int tags = 0;; ++tags) {
    size_t size = 0;
    if (audioFileSeek(f, at, SEEK_SET) == 0) size = std::fread(head, 1, headBytes, f);
    if (std::ferror(f)) {
      why->problem = AudioProblem::unreadable;
      why->errorNumber = errno;
      return nullptr;
    }
    if (size == 0) {
      // Nothing after a tag: the file was cut short.
      why->problem = at == 0 ? AudioProblem::empty : AudioProblem::damaged;
      return nullptr;
    }
    // Up to four tags one after the other (a file of nothing but tiny tags
    // would otherwise be read 4 KB per 10 bytes).
    if (size >= 10 && std::memcmp(head, "ID3", 3) == 0 && tags < mostTags) {
      // Size in four 7-bit bytes, after the version and the flags; a footer
      // (flag 0x10) adds ten bytes more.
      const int64_t body = int64_t{head[6] & 0x7F} << 21 | int64_t{head[7] & 0x7F} << 14 |
                           int64_t{head[8] & 0x7F} << 7 | int64_t{head[9] & 0x7F};
      at += 10 + body + (head[5] & 0x10 ? 10 : 0);
      continue;
    }
    for (const AudioCodec* codec : codecs)
      if (codec->sniff(head, size)) return codec;
    why->problem = AudioProblem::unknownFormat;
    return nullptr;
  }
}

}  // namespace

namespace {

AudioDecoder* openDecoder(const char* path, AudioFailure* why) {
  *why = AudioFailure{};
  if (!path) {
    why->problem = AudioProblem::missing;
    return nullptr;
  }
  FILE* f = openRegular(path, why);
  if (!f) return nullptr;
  const AudioCodec* codec = findCodec(f, why);
  if (codec) why->format = codec->name;
  AudioDecoder* d = codec ? static_cast<AudioDecoder*>(std::calloc(1, sizeof(AudioDecoder))) : nullptr;
  if (codec && !d) why->problem = AudioProblem::outOfMemory;
  if (d && audioFileSeek(f, 0, SEEK_SET) == 0) {
    d->codec = codec;
    d->state = codec->open(f, &d->rate, &d->length, why);
  }
  if (d && d->state && (d->rate < audioLowestFileRate || d->rate > audioHighestFileRate)) {
    // The one rule on rates, for every format: what the converter takes.
    why->problem = AudioProblem::rateOutOfRange;
    why->rate = d->rate;
    codec->close(d->state);  // it owned the file
    std::free(d);
    return nullptr;
  }
  if (d && d->state && d->length / d->rate >= mostSeconds) {
    why->problem = AudioProblem::tooLong;
    codec->close(d->state);  // it owned the file
    std::free(d);
    return nullptr;
  }
  if (!d || !d->state) {
    if (codec && d && why->problem == AudioProblem::none) why->problem = AudioProblem::damaged;
    std::free(d);
    if (f) std::fclose(f);
    return nullptr;
  }
  why->format = nullptr;
  d->links = codec->links ? codec->links(d->state, &d->linkCount) : nullptr;
  if (!d->links || d->linkCount < 1) {
    d->whole = AudioCodecLink{d->rate, 0, d->length};
    d->links = &d->whole;
    d->linkCount = 1;
  }
  return d;
}

}  // namespace

AudioDecoder* audioDecoderOpen(const char* path, AudioFailure* why) {
  AudioFailure ignored;
  return openDecoder(path, why ? why : &ignored);
}

void audioDecoderClose(AudioDecoder* d) {
  if (!d) return;
  d->codec->close(d->state);
  std::free(d);
}

const char* audioDecoderFormat(const AudioDecoder* d) { return d->codec->name; }
int audioDecoderRate(const AudioDecoder* d) { return d->rate; }
int64_t audioDecoderLength(const AudioDecoder* d) { return d->length; }
int64_t audioDecoderTell(const AudioDecoder* d) { return d->codec->tell(d->state); }

int audioDecoderLinkCount(const AudioDecoder* d) { return d->linkCount; }
AudioDecoderLink audioDecoderLink(const AudioDecoder* d, int index) {
  const AudioCodecLink& link = d->links[index];
  return AudioDecoderLink{link.rate, link.start, link.length};
}

bool audioDecoderSeek(AudioDecoder* d, int64_t frame) {
  if (frame < 0 || frame > d->length) return false;
  return d->codec->seek(d->state, frame);
}

int audioDecoderRead(AudioDecoder* d, float* stereo, int max_frames, bool loop, int* rate) {
  int done = 0;
  // Where the last wrap to the start happened: coming back to the end without
  // a frame since means the file stopped decoding, and must not spin.
  int wrappedAt = -1;
  int at = 0;  // the rate of this read's frames, once known
  while (done < max_frames) {
    if (d->codec->nextRate) {
      const int next = d->codec->nextRate(d->state);
      if (next > 0 && at > 0 && next != at) break;
      if (next > 0) at = next;
    }
    const long got = d->codec->read(d->state, stereo + 2 * done, max_frames - done);
    if (got < 0) break;
    if (got == 0) {
      if (!loop || wrappedAt == done) break;
      if (!audioDecoderSeek(d, 0)) break;
      wrappedAt = done;
      continue;
    }
    done += static_cast<int>(got);
  }
  if (rate) *rate = at > 0 ? at : d->rate;
  return done;
}
