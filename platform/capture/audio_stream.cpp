// The audio calls of the show without a sound device. The stream is never
// heard; each spectrum request analyses the 2048 samples that a listener
// would just have heard when the current frame is shown, that is the samples
// before frame n's time n / fps s of the looping track, in the same way as the
// live show analyses what it last sent to its output. Silence comes before
// the start, as in the live show.
//
// Frames ask for ever later samples, so the decoder streams forward and only
// jumps (seeks) when a gap is too long to be worth decoding through.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "audio_decoder.h"
#include "audio_format.h"
#include "audio_history.h"
#include "audio_spectrum.h"
#include "audio_stream.h"
#include "bass.h"
#include "capture_run.h"
#include "file_checks.h"

namespace {

constexpr HSTREAM theStream = 1;
constexpr int blockFrames = 1024;
// A seek searches the file and restarts the decoder, which costs about as much
// as decoding a third of a second; shorter gaps are decoded through.
constexpr int64_t seekAfterFrames = 16384;

struct Stream {
  AudioDecoder* decoder;
  AudioSpectrum* analysis;
  AudioHistory history;
  bool playing;
  bool loop;
  int rate;
  int64_t length;
  int64_t heard;  // frames of the looping track pushed into the history
  char path[PATH_MAX];
  float block[2 * blockFrames];
  float mono[AUDIO_FFT_SIZE];
};

Stream stream;

void closeStream() {
  audio_decoder_close(stream.decoder);
  audio_spectrum_destroy(stream.analysis);
  stream.decoder = nullptr;
  stream.analysis = nullptr;
  stream.playing = false;
  stream.path[0] = 0;
}

// Positions the decoder so that the next frame it gives is frame `frame` of
// the looping track, with nothing heard before it.
bool restartAt(int64_t frame) {
  audio_history_clear(&stream.history);
  const int64_t inTrack = stream.loop ? frame % stream.length : (frame < stream.length ? frame : stream.length);
  if (!audio_decoder_seek(stream.decoder, inTrack)) return false;
  stream.heard = frame;
  return true;
}

// Brings the history up to `frame`: afterwards it holds the frames just before it.
bool hearUpTo(int64_t frame) {
  if (frame < stream.heard || frame - stream.heard > seekAfterFrames) {
    const int64_t from = frame > AUDIO_FFT_SIZE ? frame - AUDIO_FFT_SIZE : 0;
    if (!restartAt(from)) return false;
  }
  while (stream.heard < frame) {
    const int64_t left = frame - stream.heard;
    const int want = left < blockFrames ? static_cast<int>(left) : blockFrames;
    int got = audio_decoder_read(stream.decoder, stream.block, want, stream.loop);
    if (got < 0) got = 0;
    if (got < want) {
      // A looping track that gives out cannot go on; a single play is followed by silence.
      if (stream.loop) return false;
      memset(stream.block + 2 * got, 0, sizeof(float) * 2 * (want - got));
      got = want;
    }
    audio_history_push_stereo(&stream.history, stream.block, got);
    stream.heard += got;
  }
  return true;
}

}  // namespace

const char* audio_stream_path() { return stream.decoder ? stream.path : nullptr; }

DWORD BASS_GetVersion() { return BASS_VERSION_1_8; }
BOOL BASS_Init(int, DWORD, DWORD, HWND) { return TRUE; }
BOOL BASS_SetVolume(DWORD) { return TRUE; }
BOOL BASS_Start() { return TRUE; }

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD, DWORD, DWORD) {
  closeStream();
  if (mem || !file) {
    captureFail("the music can only come from a file");
    return 0;
  }
  const char* path = captureRun.config.musicPath ? captureRun.config.musicPath : static_cast<const char*>(file);
  struct stat info;
  if (stat(path, &info) != 0) {
    captureFail("cannot open music '%s': %s", path, strerror(errno));
    return 0;
  }
  if (S_ISDIR(info.st_mode)) {
    captureFail("cannot open music '%s': it is a folder", path);
    return 0;
  }
  // Opening a FIFO would wait for a writer for ever.
  if (!S_ISREG(info.st_mode)) {
    captureFail("cannot open music '%s': it is %s, not a regular file", path, file_kind(info.st_mode));
    return 0;
  }
  if (strlen(path) >= sizeof stream.path) {
    captureFail("cannot open music '%s': name too long", path);
    return 0;
  }
  AudioOpenFailure why = AudioOpenFailure::none;
  stream.decoder = audio_decoder_open(path, &why);
  if (!stream.decoder) {
    captureFail("cannot play music '%s': %s", path, audio_decoder_open_error());
    return 0;
  }
  stream.analysis = audio_spectrum_create();
  if (!stream.analysis) {
    closeStream();
    captureFail("out of memory for the music analysis");
    return 0;
  }
  snprintf(stream.path, sizeof stream.path, "%s", path);
  stream.rate = audio_decoder_rate(stream.decoder);
  stream.length = audio_decoder_length(stream.decoder);
  stream.loop = true;
  stream.playing = false;
  audio_history_clear(&stream.history);
  stream.heard = 0;
  return theStream;
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL, DWORD flags) {
  if (handle != theStream || !stream.decoder) return FALSE;
  stream.loop = (flags & BASS_SAMPLE_LOOP) != 0;
  if (!restartAt(0)) {
    captureFail("cannot play music '%s': it cannot be read from its start", stream.path);
    return FALSE;
  }
  stream.playing = true;
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  if (handle != theStream || !stream.decoder || !stream.playing || length != BASS_DATA_FFT2048)
    return BASS_DATA_FAILED;
  const uint64_t frame = static_cast<uint64_t>(captureRun.presented);
  const int64_t position =
      static_cast<int64_t>(frame * static_cast<uint64_t>(stream.rate) / static_cast<uint64_t>(captureRun.config.fps));
  if (!hearUpTo(position)) {
    captureFail("music '%s' cannot be decoded past %.3f s", stream.path,
                static_cast<double>(stream.heard % stream.length) / stream.rate);
    return BASS_DATA_FAILED;
  }
  audio_history_unroll(&stream.history, stream.mono);
  audio_spectrum_compute(stream.analysis, stream.mono, static_cast<float*>(buffer));
  return AUDIO_SPECTRUM_BINS * sizeof(float);
}

BOOL BASS_Stop() {
  stream.playing = false;
  return TRUE;
}

BOOL BASS_Free() {
  closeStream();
  return TRUE;
}
