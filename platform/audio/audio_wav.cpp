// WAV (RIFF WAVE): integer PCM of 8, 16, 24 or 32 bits and IEEE float of 32
// or 64 bits, plain or in the extensible format, read straight from the
// file. The data is read in place, so seeking is exact and costs nothing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_codec.h"

namespace {

constexpr int formatPcm = 1, formatFloat = 3, formatExtensible = 0xFFFE;
// Bytes read from the file at a time; a frame is at most 64 channels of 8 bytes.
constexpr int chunkBytes = 64 * 1024;
constexpr int maxChannels = 64;

struct WavState {
  FILE* stream;
  int64_t dataStart;
  int64_t length, position;
  int rate, channels, bytesPerSample, blockAlign;
  bool isFloat;
  unsigned char* chunk;
};

uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int le16(const unsigned char* p) { return p[0] | p[1] << 8; }

float sampleAt(const WavState* s, const unsigned char* p) {
  switch (s->bytesPerSample) {
    case 1: return static_cast<float>((p[0] - 128) / 128.0);
    case 2: return static_cast<float>((le16(p) - (p[1] & 0x80 ? 0x10000 : 0)) / 32768.0);
    case 3: {
      const int32_t v = (p[0] | p[1] << 8 | p[2] << 16) - (p[2] & 0x80 ? 0x1000000 : 0);
      return static_cast<float>(v / 8388608.0);
    }
    case 4:
      if (!s->isFloat)
        return static_cast<float>((int64_t{le32(p)} - (p[3] & 0x80 ? int64_t{1} << 32 : 0)) / 2147483648.0);
      {
        float v;
        const uint32_t bits = le32(p);
        std::memcpy(&v, &bits, sizeof v);
        // A float file may hold anything: what is not a sound is silence.
        return std::isfinite(v) ? std::fmax(-1.0f, std::fmin(1.0f, v)) : 0.0f;
      }
    default: {
      const uint64_t bits = uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
      double v;
      std::memcpy(&v, &bits, sizeof v);
      return std::isfinite(v) ? static_cast<float>(std::fmax(-1.0, std::fmin(1.0, v))) : 0.0f;
    }
  }
}

// Where the chunk walk is in the file: the headers are read in order, so
// chunks skipped by a short step are read past in the stream's buffer, and
// only a long one is seeked over; a file of millions of empty chunks then
// costs what reading it does, not a seek (a system call) for each.
struct Walk {
  FILE* f;
  int64_t position;
};

bool walkTo(Walk* w, int64_t target) {
  constexpr int64_t shortStep = 4096;
  if (target > w->position && target - w->position <= shortStep) {
    unsigned char skipped[shortStep];
    const size_t n = static_cast<size_t>(target - w->position);
    if (std::fread(skipped, 1, n, w->f) != n) return false;
  } else if (target != w->position && audioFileSeek(w->f, target, SEEK_SET) != 0) {
    return false;
  }
  w->position = target;
  return true;
}

bool walkRead(Walk* w, unsigned char* bytes, size_t n, size_t least) {
  const size_t got = std::fread(bytes, 1, n, w->f);
  w->position += static_cast<int64_t>(got);
  return got >= least;
}

// Reads the chunk headers up to the data: false unless the format is one of
// those above and the data holds at least one frame.
bool readHeaders(WavState* s) {
  FILE* f = s->stream;
  unsigned char riff[12];
  if (std::fread(riff, 1, 12, f) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  if (audioFileSeek(f, 0, SEEK_END) != 0) return false;
  const int64_t fileSize = audioFileTell(f);
  Walk walk{f, fileSize};
  int64_t at = 12;
  bool haveFormat = false;
  int bits = 0;
  for (;;) {
    unsigned char header[8];
    if (!walkTo(&walk, at) || !walkRead(&walk, header, 8, 8)) return false;
    const int64_t size = le32(header + 4);
    const int64_t body = at + 8;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned char fmt[40] = {};
      if (size < 16 || !walkRead(&walk, fmt, size < 40 ? static_cast<size_t>(size) : 40, 16)) return false;
      int format = le16(fmt);
      s->channels = le16(fmt + 2);
      const uint32_t rate = le32(fmt + 4);
      // Any rate that fits: whether it plays is the decoder's one rule.
      s->rate = rate <= 0x7FFFFFFF ? static_cast<int>(rate) : 0x7FFFFFFF;
      s->blockAlign = le16(fmt + 12);
      bits = le16(fmt + 14);
      if (format == formatExtensible) {
        // The sub-format GUID starts with the plain format's code.
        if (size < 40) return false;
        format = le16(fmt + 24);
      }
      s->isFloat = format == formatFloat;
      if (format != formatPcm && format != formatFloat) return false;
      s->bytesPerSample = (bits + 7) / 8;
      const bool sizeFits = s->isFloat ? bits == 32 || bits == 64 : bits >= 8 && bits <= 32;
      if (!sizeFits || s->channels < 1 || s->channels > maxChannels ||
          s->blockAlign != s->channels * s->bytesPerSample || s->rate == 0)
        return false;
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) return false;
      // A recording that was never finished says 0 or the largest size:
      // the data then runs to the end of the file, as it does when the file
      // was cut short.
      int64_t bytes = fileSize - body;
      if (size > 0 && size < bytes) bytes = size;
      s->dataStart = body;
      s->length = bytes / s->blockAlign;
      return s->length > 0;
    }
    at = body + size + (size & 1);
    if (at + 8 > fileSize) return false;
  }
}

void wavClose(void* state) {
  WavState* s = static_cast<WavState*>(state);
  std::fclose(s->stream);
  std::free(s->chunk);
  std::free(s);
}

bool wavSeek(void* state, int64_t frame) {
  WavState* s = static_cast<WavState*>(state);
  if (audioFileSeek(s->stream, s->dataStart + frame * s->blockAlign, SEEK_SET) != 0) return false;
  s->position = frame;
  return true;
}

void* wavOpen(FILE* f, int* rate, int64_t* length, AudioFailure*) {
  WavState* s = static_cast<WavState*>(std::calloc(1, sizeof(WavState)));
  if (!s) return nullptr;
  s->stream = f;
  s->chunk = static_cast<unsigned char*>(std::malloc(chunkBytes));
  if (!s->chunk || !readHeaders(s) || !wavSeek(s, 0)) {
    std::free(s->chunk);
    std::free(s);
    return nullptr;
  }
  *rate = s->rate;
  *length = s->length;
  return s;
}

int64_t wavTell(void* state) { return static_cast<WavState*>(state)->position; }

long wavRead(void* state, float* stereo, int maxFrames) {
  WavState* s = static_cast<WavState*>(state);
  const int right = s->channels > 1 ? s->bytesPerSample : 0;
  int done = 0;
  while (done < maxFrames && s->position < s->length) {
    int64_t want = chunkBytes / s->blockAlign;
    if (want > maxFrames - done) want = maxFrames - done;
    if (want > s->length - s->position) want = s->length - s->position;
    const size_t got = std::fread(s->chunk, static_cast<size_t>(s->blockAlign), static_cast<size_t>(want), s->stream);
    for (size_t i = 0; i < got; ++i) {
      const unsigned char* frame = s->chunk + i * static_cast<size_t>(s->blockAlign);
      stereo[2 * (done + i)] = sampleAt(s, frame);
      stereo[2 * (done + i) + 1] = sampleAt(s, frame + right);
    }
    done += static_cast<int>(got);
    s->position += static_cast<int64_t>(got);
    if (got < static_cast<size_t>(want)) return done > 0 || !std::ferror(s->stream) ? done : -1;
  }
  return done;
}

bool wavSniff(const unsigned char* head, size_t size) {
  return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

}  // namespace

const AudioCodec audioWavCodec = {"WAV", wavSniff, wavOpen, wavClose, wavTell, wavSeek, wavRead, nullptr, nullptr};
