// The sound output of the Windows build: the system's default wave device
// through waveOut, 16-bit stereo, a few blocks in flight, refilled from a
// worker thread that asks the audio front end (platform/audio) for each
// block. The device's own position tells which frame is being heard.
#include <cstdio>
#include <cstring>

#include "audio_front.h"
#include "audio_output.h"
#include "show_stats.h"
#include "win.h"

namespace {

constexpr int blockCount = 4;
constexpr int blockFrames = 2048;  // 46 ms a block at 44100 Hz

struct WaveOut {
  HWAVEOUT device;
  HANDLE wake;  // signalled by the device when a block is done, and to stop
  HANDLE thread;
  CRITICAL_SECTION lock;  // held while a block is rendered
  volatile LONG stopping;

  WAVEHDR headers[blockCount];
  bool queued[blockCount];  // handed to the device and not yet seen done
  int16_t pcm[blockCount][blockFrames * 2];
  float rendered[blockFrames * 2];
  uint64_t written;  // frames queued since the last restart
};

WaveOut* out;

int16_t toPcm(float v) {
  if (!(v > -1.0f)) return -32767;  // also NaN
  if (v >= 1.0f) return 32767;
  return static_cast<int16_t>(v * 32767.0f);
}

// Renders into every block the device has given back, and queues it again.
void refill(WaveOut& w) {
  for (int b = 0; b < blockCount; ++b) {
    WAVEHDR& h = w.headers[b];
    if (w.queued[b] && !(h.dwFlags & WHDR_DONE)) continue;
    EnterCriticalSection(&w.lock);
    const int got = audioFrontRender(w.rendered, blockFrames);
    if (got <= 0) {
      LeaveCriticalSection(&w.lock);
      return;
    }
    int16_t* pcm = reinterpret_cast<int16_t*>(h.lpData);
    for (int i = 0; i < 2 * got; ++i) pcm[i] = toPcm(w.rendered[i]);
    w.written += static_cast<uint64_t>(got);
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

bool audioOutputOpen(int rate, AudioOutputInfo* info) {
  if (out) return false;
  WaveOut* w = new WaveOut();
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
    return false;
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
  out = w;
  w->thread = CreateThread(nullptr, 0, worker, w, 0, nullptr);
  if (!w->thread) {
    audioOutputClose();
    return false;
  }
  *info = AudioOutputInfo{rate, blockCount * blockFrames, false, false};
  return true;
}

void audioOutputClose() {
  WaveOut* w = out;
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
  out = nullptr;
}

void audioOutputRun(bool run) {
  if (run) {
    waveOutRestart(out->device);
    SetEvent(out->wake);
  } else {
    waveOutPause(out->device);
  }
}

void audioOutputLock() { EnterCriticalSection(&out->lock); }
void audioOutputUnlock() {
  LeaveCriticalSection(&out->lock);
  // A stream that just started wants its first blocks now, not in 50 ms.
  SetEvent(out->wake);
}

uint64_t audioOutputHeard(uint64_t rendered) {
  MMTIME time = {};
  time.wType = TIME_SAMPLES;
  if (waveOutGetPosition(out->device, &time, sizeof time) != MMSYSERR_NOERROR || time.wType != TIME_SAMPLES) return 0;
  const uint64_t at = time.u.sample;
  return at < rendered ? at : rendered;
}

void audioOutputRestart() {
  // Gives every queued block back as done; the position starts again at 0.
  waveOutReset(out->device);
  out->written = 0;
}

bool audioOutputMusicFile(const char* path, bool, char* local, int size) {
  std::snprintf(local, static_cast<size_t>(size), "%s", path);
  return true;
}

namespace {

// The chooser's title, once it opens, says what is wrong with the music: a
// GUI program started from the desktop has no console where anyone reads.
wchar_t problemTitle[1024];
HHOOK titleHook = nullptr;

// The dialog's own title, then the problem: "Velvaron — “F” cannot be played: ...".
void sayInTitle(HWND window) {
  wchar_t title[1536];
  const int kept = GetWindowTextW(window, title, 256);
  _snwprintf(title + kept, sizeof title / sizeof title[0] - static_cast<size_t>(kept) - 1, L"%ls%ls",
             kept > 0 ? L" \u2014 " : L"", problemTitle);
  title[sizeof title / sizeof title[0] - 1] = 0;
  SetWindowTextW(window, title);
}

LRESULT CALLBACK titleOnActivate(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT next = CallNextHookEx(titleHook, code, wParam, lParam);
  char windowClass[16];
  const HWND window = reinterpret_cast<HWND>(wParam);
  // "#32770" is the dialog manager's class: the chooser is the first dialog.
  if (code == HCBT_ACTIVATE && GetClassNameA(window, windowClass, sizeof windowClass) &&
      std::strcmp(windowClass, "#32770") == 0) {
    sayInTitle(window);
    UnhookWindowsHookEx(titleHook);
    titleHook = nullptr;
  }
  return next;
}

const char* baseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

}  // namespace

// Said on the console it was started from, if any, as on the desktop, and in
// the chooser's title.
void audioOutputMusicFailed(const char* path, const AudioFailure& failure, bool skipped) {
  // One of several left out: the rest play, and the chooser's line counts it.
  if (skipped) return;
  char message[4096 + 512];
  audioProblemMessage(path, failure, message, sizeof message);
  std::fprintf(stderr, "nani: %s; the show will run silent\n", message);
  std::fflush(stderr);
  audioProblemMessage(baseName(path), failure, message, sizeof message);
  if (MultiByteToWideChar(CP_UTF8, 0, message, -1, problemTitle, sizeof problemTitle / sizeof problemTitle[0]) == 0)
    return;
  // The chooser already open (a file dropped on it) takes the title at once.
  char windowClass[16];
  const HWND active = GetActiveWindow();
  if (active && GetClassNameA(active, windowClass, sizeof windowClass) && std::strcmp(windowClass, "#32770") == 0)
    sayInTitle(active);
  else if (!titleHook)
    titleHook = SetWindowsHookExW(WH_CBT, titleOnActivate, nullptr, GetCurrentThreadId());
}

void audioOutputSpectrum(const float* magnitudes, int count) {
  showStatsSawSpectrum(magnitudes, count);
  // The stats line's output-delay: what the picture waits for its sound.
  PlayPositionReport at{};
  if (audioFrontLastFetch(&at) && at.fromOutput) showStatsSawOutputDelay(at.pictureWait, at.rate);
}
