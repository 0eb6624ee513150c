#include "waveout.h"

#include <cstring>
#include <new>

namespace {

constexpr int blockCount = 4;
constexpr int blockFrames = 2048;  // 46 ms a block at 44100 Hz
constexpr int historyFrames = 1 << 15;  // more than the blocks in flight

}  // namespace

struct WaveOut {
  HWAVEOUT device;
  HANDLE wake;   // signalled by the device when a block is done, and to stop
  HANDLE thread;
  CRITICAL_SECTION lock;  // guards source, gain, history and written
  volatile LONG stopping;

  WaveFill fill;
  void* user;
  float gain;

  WAVEHDR headers[blockCount];
  bool queued[blockCount];  // handed to the device and not yet seen done
  int16_t pcm[blockCount][blockFrames * 2];
  float decoded[blockFrames * 2];

  // Mono mix of every frame written so far; frame f sits at f % historyFrames.
  float history[historyFrames];
  uint64_t written;
};

namespace {

int16_t toPcm(float v) {
  if (!(v > -1.0f)) return -32767;  // also NaN
  if (v >= 1.0f) return 32767;
  return static_cast<int16_t>(v * 32767.0f);
}

// Decodes into every block the device has given back, and queues it again.
void refill(WaveOut& w) {
  for (int b = 0; b < blockCount; ++b) {
    WAVEHDR& h = w.headers[b];
    if (w.queued[b] && !(h.dwFlags & WHDR_DONE)) continue;
    EnterCriticalSection(&w.lock);
    const int got = w.fill ? w.fill(w.user, w.decoded, blockFrames) : 0;
    if (got <= 0) {
      LeaveCriticalSection(&w.lock);
      return;
    }
    int16_t* pcm = reinterpret_cast<int16_t*>(h.lpData);
    for (int i = 0; i < got; ++i) {
      const float l = w.decoded[2 * i], r = w.decoded[2 * i + 1];
      w.history[(w.written + i) % historyFrames] = 0.5f * (l + r);
      pcm[2 * i] = toPcm(l * w.gain);
      pcm[2 * i + 1] = toPcm(r * w.gain);
    }
    w.written += got;
    LeaveCriticalSection(&w.lock);
    h.dwBufferLength = static_cast<DWORD>(got * 2 * sizeof(int16_t));
    h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    w.queued[b] = waveOutWrite(w.device, &h, sizeof h) == MMSYSERR_NOERROR;
  }
}

DWORD WINAPI worker(void* arg) {
  WaveOut& w = *static_cast<WaveOut*>(arg);
  while (!w.stopping) {
    refill(w);
    WaitForSingleObject(w.wake, 50);
  }
  return 0;
}

}  // namespace

WaveOut* waveout_open(int rate) {
  WaveOut* w = new (std::nothrow) WaveOut();
  if (!w) return nullptr;
  w->gain = 1.0f;
  w->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = static_cast<DWORD>(rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  if (!w->wake || waveOutOpen(&w->device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(w->wake), 0,
                              CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    if (w->wake) CloseHandle(w->wake);
    delete w;
    return nullptr;
  }
  // Nothing is heard until the stream is started.
  waveOutPause(w->device);
  for (int i = 0; i < blockCount; ++i) {
    WAVEHDR& h = w->headers[i];
    h.lpData = reinterpret_cast<LPSTR>(w->pcm[i]);
    h.dwBufferLength = sizeof w->pcm[i];
    waveOutPrepareHeader(w->device, &h, sizeof h);
  }
  InitializeCriticalSection(&w->lock);
  w->thread = CreateThread(nullptr, 0, worker, w, 0, nullptr);
  if (!w->thread) {
    waveout_close(w);
    return nullptr;
  }
  return w;
}

void waveout_close(WaveOut* w) {
  if (!w) return;
  if (w->thread) {
    InterlockedExchange(&w->stopping, 1);
    SetEvent(w->wake);
    WaitForSingleObject(w->thread, INFINITE);
    CloseHandle(w->thread);
  }
  waveOutReset(w->device);
  for (WAVEHDR& h : w->headers) waveOutUnprepareHeader(w->device, &h, sizeof h);
  waveOutClose(w->device);
  CloseHandle(w->wake);
  DeleteCriticalSection(&w->lock);
  delete w;
}

void waveout_set_source(WaveOut* w, WaveFill fill, void* user, bool flush) {
  if (flush) waveOutReset(w->device);  // gives every queued block back as done
  EnterCriticalSection(&w->lock);
  w->fill = fill;
  w->user = user;
  if (flush) {
    // The device's position restarts at 0 after a reset; so does the history.
    std::memset(w->history, 0, sizeof w->history);
    w->written = 0;
  }
  LeaveCriticalSection(&w->lock);
  SetEvent(w->wake);
}

void waveout_set_gain(WaveOut* w, float gain) {
  EnterCriticalSection(&w->lock);
  w->gain = gain;
  LeaveCriticalSection(&w->lock);
}

void waveout_pause(WaveOut* w) { waveOutPause(w->device); }
void waveout_resume(WaveOut* w) { waveOutRestart(w->device); }

bool waveout_recent(WaveOut* w, float* mono, int count) {
  MMTIME time = {};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(w->device, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_SAMPLES)
    return false;
  EnterCriticalSection(&w->lock);
  uint64_t end = time.u.sample;
  if (end > w->written) end = w->written;
  const bool any = end > 0;
  if (any) {
    // Before the first frame the ring holds zeros, which is what was heard.
    for (int i = 0; i < count; ++i) {
      const uint64_t back = static_cast<uint64_t>(count - i);
      mono[i] = back > end ? 0.0f : w->history[(end - back) % historyFrames];
    }
  }
  LeaveCriticalSection(&w->lock);
  return any;
}
