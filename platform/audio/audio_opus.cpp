// Ogg Opus through opusfile: always 48 kHz, chained links included.
#include <opusfile.h>

#include <cstdlib>
#include <cstring>

#include "audio_codec.h"

namespace {

// The longest packet Opus allows: 120 ms at 48 kHz.
constexpr int maxPacketFrames = 5760;
constexpr int maxPickedChannels = 8;

struct OpusState {
  OggOpusFile* file;
  FILE* stream;
  // Room for one packet of up to 8 channels, from which the front pair is
  // picked; fewer channels go straight to the output.
  float* pcm;
  // opusfile cannot seek onto the very end: a seek there is kept here.
  int64_t length;
  bool atEnd;
};

int readStream(void* stream, unsigned char* ptr, int bytes) {
  FILE* f = static_cast<FILE*>(stream);
  const size_t got = std::fread(ptr, 1, static_cast<size_t>(bytes), f);
  return got == 0 && std::ferror(f) ? -1 : static_cast<int>(got);
}
int seekStream(void* stream, opus_int64 offset, int whence) {
  return audioFileSeek(static_cast<FILE*>(stream), offset, whence);
}
opus_int64 tellStream(void* stream) { return audioFileTell(static_cast<FILE*>(stream)); }

void opusClose(void* state) {
  OpusState* s = static_cast<OpusState*>(state);
  op_free(s->file);
  std::fclose(s->stream);
  std::free(s->pcm);
  std::free(s);
}

void* opusOpen(FILE* f, int* rate, int64_t* length, AudioFailure*) {
  OpusState* s = static_cast<OpusState*>(std::calloc(1, sizeof(OpusState)));
  float* pcm = static_cast<float*>(std::malloc(sizeof(float) * maxPickedChannels * maxPacketFrames));
  // The stream is closed here, not by opusfile, so that a failed open leaves
  // it to the caller.
  const OpusFileCallbacks callbacks = {readStream, seekStream, tellStream, nullptr};
  OggOpusFile* file = s && pcm ? op_open_callbacks(f, &callbacks, nullptr, 0, nullptr) : nullptr;
  const int64_t total = file && op_seekable(file) ? op_pcm_total(file, -1) : -1;
  if (total <= 0) {
    op_free(file);
    std::free(pcm);
    std::free(s);
    return nullptr;
  }
  s->file = file;
  s->stream = f;
  s->pcm = pcm;
  s->length = total;
  *rate = 48000;
  *length = total;
  return s;
}

int64_t opusTell(void* state) {
  const OpusState* s = static_cast<OpusState*>(state);
  return s->atEnd ? s->length : op_pcm_tell(s->file);
}

bool opusSeek(void* state, int64_t frame) {
  OpusState* s = static_cast<OpusState*>(state);
  s->atEnd = frame >= s->length;
  return s->atEnd || op_pcm_seek(s->file, frame) == 0;
}

long opusRead(void* state, float* stereo, int maxFrames) {
  OpusState* s = static_cast<OpusState*>(state);
  if (s->atEnd) return 0;
  for (int holes = 0;;) {
    // The next packet's link, and so its channel count, is known only once
    // it is decoded: mono and stereo links ask for stereo straight away, a
    // link of 3 to 8 channels is read whole and its front pair picked.
    const int link = op_current_link(s->file);
    const int channels = link >= 0 ? op_channel_count(s->file, link) : 2;
    int got;
    if (channels <= 2 || channels > maxPickedChannels) {
      // More than 8 channels have no front pair to pick: opusfile mixes them
      // down instead.
      got = op_read_float_stereo(s->file, stereo, 2 * maxFrames);
    } else {
      const int frames = maxFrames < maxPacketFrames ? maxFrames : maxPacketFrames;
      int gotLink = link;
      got = op_read_float(s->file, s->pcm, frames * channels, &gotLink);
      // A packet of the next link comes laid out by that link's count.
      const int laidOut = got > 0 ? op_channel_count(s->file, gotLink) : channels;
      const int right = audioVorbisRightChannel(laidOut);
      for (int i = 0; i < got; ++i) {
        stereo[2 * i] = s->pcm[i * laidOut];
        stereo[2 * i + 1] = s->pcm[i * laidOut + right];
      }
    }
    if (got == OP_HOLE) {
      // A lost or damaged page: decoding picks up at the next good one.
      if (++holes > 64) return -1;
      continue;
    }
    return got < 0 ? -1 : got;
  }
}

// An Ogg page whose first packet is an Opus identification header.
bool opusSniff(const unsigned char* head, size_t size) {
  if (size < 28 || std::memcmp(head, "OggS", 4) != 0) return false;
  const size_t body = 27 + size_t{head[26]};
  return size >= body + 8 && std::memcmp(head + body, "OpusHead", 8) == 0;
}

}  // namespace

const AudioCodec audioOpusCodec = {"Ogg Opus", opusSniff, opusOpen, opusClose, opusTell,
                                   opusSeek,   opusRead,  nullptr,  nullptr};
