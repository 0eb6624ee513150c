// FLAC through libFLAC's stream decoder. It pushes one whole frame at a time
// into the write callback; the frame is held as stereo floats and handed out
// as asked.
#include <FLAC/stream_decoder.h>

#include <cstdlib>
#include <cstring>

#include "audio_codec.h"

namespace {

struct FlacState {
  FLAC__StreamDecoder* decoder;
  FILE* stream;
  int rate;
  int64_t length;
  // Next frame handed out, and whether a seek to the very end put it there
  // (libFLAC cannot seek onto the end itself).
  int64_t position;
  bool atEnd;
  // While the length of a file whose header does not say it is found: the
  // end of the last good frame seen, and whether the frame now coming in
  // failed its check (its header may be a chance match in other bytes).
  bool counting;
  int64_t counted;
  bool frameBad;
  // The last decoded frame: capacity, count and how far it is handed out.
  float* held;
  int capacity, heldCount, heldOffset;
  unsigned maxBlock;
  bool broken;
};

FLAC__StreamDecoderReadStatus readStream(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  FlacState* s = static_cast<FlacState*>(client);
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  *bytes = std::fread(buffer, 1, *bytes, s->stream);
  if (*bytes > 0) return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  return std::ferror(s->stream) ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
                                : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus seekStream(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  FlacState* s = static_cast<FlacState*>(client);
  if (offset > static_cast<FLAC__uint64>(INT64_MAX) ||
      audioFileSeek(s->stream, static_cast<int64_t>(offset), SEEK_SET) != 0)
    return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tellStream(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  const int64_t at = audioFileTell(static_cast<FlacState*>(client)->stream);
  if (at < 0) return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
  *offset = static_cast<FLAC__uint64>(at);
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus lengthStream(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  FILE* f = static_cast<FlacState*>(client)->stream;
  const int64_t at = audioFileTell(f);
  if (at < 0 || audioFileSeek(f, 0, SEEK_END) != 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  const int64_t end = audioFileTell(f);
  if (end < 0 || audioFileSeek(f, at, SEEK_SET) != 0) return FLAC__STREAM_DECODER_LENGTH_STATUS_ERROR;
  *length = static_cast<FLAC__uint64>(end);
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool eofStream(const FLAC__StreamDecoder*, void* client) {
  return std::feof(static_cast<FlacState*>(client)->stream) != 0;
}

FLAC__StreamDecoderWriteStatus writeFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client) {
  FlacState* s = static_cast<FlacState*>(client);
  const unsigned frames = frame->header.blocksize;
  const unsigned channels = frame->header.channels;
  const unsigned bits = frame->header.bits_per_sample;
  if (s->counting) {
    const FLAC__FrameHeader& h = frame->header;
    const uint64_t first = h.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? h.number.sample_number
                               : uint64_t{h.number.frame_number} * s->maxBlock;
    if (!s->frameBad && first < (uint64_t{1} << 36)) s->counted = static_cast<int64_t>(first + frames);
    s->frameBad = false;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }
  // A frame larger than the header promised, or of no known sample size,
  // cannot be trusted.
  if (frames > static_cast<unsigned>(s->capacity) || channels < 1 || bits < 4 || bits > 32) {
    s->broken = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  const double scale = 1.0 / static_cast<double>(int64_t{1} << (bits - 1));
  const FLAC__int32* left = buffer[0];
  const FLAC__int32* right = buffer[channels > 1 ? 1 : 0];
  for (unsigned i = 0; i < frames; ++i) {
    s->held[2 * i] = static_cast<float>(left[i] * scale);
    s->held[2 * i + 1] = static_cast<float>(right[i] * scale);
  }
  s->heldCount = static_cast<int>(frames);
  s->heldOffset = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void readInfo(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
  FlacState* s = static_cast<FlacState*>(client);
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
  s->rate = static_cast<int>(info.sample_rate);
  s->length = static_cast<int64_t>(info.total_samples);
  s->maxBlock = info.max_blocksize;
}

// Damaged frames are skipped: decoding picks up at the next good one.
void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
  // libFLAC still hands such a frame over, as silence.
  if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH) static_cast<FlacState*>(client)->frameBad = true;
}

void flacClose(void* state) {
  FlacState* s = static_cast<FlacState*>(state);
  FLAC__stream_decoder_delete(s->decoder);
  std::fclose(s->stream);
  std::free(s->held);
  std::free(s);
}

// A file whose header leaves the length out (a recorded stream): every
// frame's header says which sample it starts at, so the last frame tells the
// length. Only the file's tail is decoded, from further back each time until
// a good frame is found there (at worst from the first frame).
bool findLength(FlacState* s) {
  FLAC__uint64 framesStart = 0, fileSize = 0;
  if (!FLAC__stream_decoder_get_decode_position(s->decoder, &framesStart) ||
      lengthStream(s->decoder, &fileSize, s) != FLAC__STREAM_DECODER_LENGTH_STATUS_OK)
    return false;
  s->counting = true;
  s->counted = 0;
  bool ok = true;
  for (FLAC__uint64 back = FLAC__uint64{1} << 20; ok; back *= 4) {
    const FLAC__uint64 from = fileSize > framesStart + back ? fileSize - back : framesStart;
    s->frameBad = false;
    ok = audioFileSeek(s->stream, static_cast<int64_t>(from), SEEK_SET) == 0 &&
         FLAC__stream_decoder_flush(s->decoder) && FLAC__stream_decoder_process_until_end_of_stream(s->decoder);
    if (s->counted > 0 || from == framesStart) break;
  }
  s->counting = false;
  // Back to the first frame; the header read again says 0 once more.
  ok = ok && FLAC__stream_decoder_reset(s->decoder) && FLAC__stream_decoder_process_until_end_of_metadata(s->decoder);
  s->length = s->counted;
  return ok;
}

void* flacOpen(FILE* f, int* rate, int64_t* length, AudioFailure*) {
  FlacState* s = static_cast<FlacState*>(std::calloc(1, sizeof(FlacState)));
  if (!s) return nullptr;
  s->stream = f;
  s->decoder = FLAC__stream_decoder_new();
  bool ok =
      s->decoder &&
      FLAC__stream_decoder_init_stream(s->decoder, readStream, seekStream, tellStream, lengthStream, eofStream,
                                       writeFrame, readInfo, noteError, s) == FLAC__STREAM_DECODER_INIT_STATUS_OK &&
      FLAC__stream_decoder_process_until_end_of_metadata(s->decoder) && s->rate > 0 && s->maxBlock > 0;
  if (ok && s->length == 0) ok = findLength(s);
  if (ok) {
    s->capacity = static_cast<int>(s->maxBlock);
    s->held = static_cast<float*>(std::malloc(sizeof(float) * 2 * s->maxBlock));
  }
  if (!ok || !s->held || s->length <= 0) {
    FLAC__stream_decoder_delete(s->decoder);
    std::free(s->held);
    std::free(s);
    return nullptr;
  }
  *rate = s->rate;
  *length = s->length;
  return s;
}

int64_t flacTell(void* state) { return static_cast<FlacState*>(state)->position; }

bool flacSeek(void* state, int64_t frame) {
  FlacState* s = static_cast<FlacState*>(state);
  s->heldCount = 0;
  s->heldOffset = 0;
  s->broken = false;
  s->atEnd = frame >= s->length;
  if (s->atEnd) {
    s->position = s->length;
    return true;
  }
  // The frame that holds `frame` arrives through writeFrame, cut to start there.
  if (!FLAC__stream_decoder_seek_absolute(s->decoder, static_cast<FLAC__uint64>(frame))) {
    if (FLAC__stream_decoder_get_state(s->decoder) == FLAC__STREAM_DECODER_SEEK_ERROR)
      FLAC__stream_decoder_flush(s->decoder);
    return false;
  }
  s->position = frame;
  return true;
}

long flacRead(void* state, float* stereo, int maxFrames) {
  FlacState* s = static_cast<FlacState*>(state);
  int done = 0;
  while (done < maxFrames && !s->atEnd) {
    if (s->heldCount == 0) {
      const bool ok = FLAC__stream_decoder_process_single(s->decoder);
      if (s->heldCount > 0) continue;
      const FLAC__StreamDecoderState at = FLAC__stream_decoder_get_state(s->decoder);
      if (at == FLAC__STREAM_DECODER_END_OF_STREAM) break;
      if (!ok || s->broken || at >= FLAC__STREAM_DECODER_OGG_ERROR) return done > 0 ? done : -1;
      continue;
    }
    const int n = s->heldCount < maxFrames - done ? s->heldCount : maxFrames - done;
    std::memcpy(stereo + 2 * done, s->held + 2 * s->heldOffset, sizeof(float) * 2 * static_cast<size_t>(n));
    s->heldOffset += n;
    s->heldCount -= n;
    done += n;
  }
  s->position += done;
  return done;
}

bool flacSniff(const unsigned char* head, size_t size) { return size >= 4 && std::memcmp(head, "fLaC", 4) == 0; }

}  // namespace

const AudioCodec audioFlacCodec = {"FLAC",   flacSniff, flacOpen, flacClose, flacTell,
                                   flacSeek, flacRead,  nullptr,  nullptr};
