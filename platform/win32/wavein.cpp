// Inputs on Windows: the recording devices of waveIn ("Stereo Mix" on many
// machines, microphones, line-ins). A worker thread takes each block the
// device filled, mixes it into the history (input_history.h) under a lock,
// and hands the block back; the default is the device Windows prefers for recording.
#include <windows.h>
#include <mmddk.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "audio_format.h"
#include "audio_input.h"
#include "input_history.h"
#include "input_pick.h"

#ifndef DRVM_MAPPER_PREFERRED_GET
// This waveInMessage request asks the wave mapper which recording device is preferred. It is
// defined here for headers that lack it.
#define DRVM_MAPPER_PREFERRED_GET (DRVM_MAPPER + 21)
#endif

namespace {

constexpr int maxInputs = 64;
constexpr int blockCount = 8;
// 512 frames at 48000 Hz last 10.7 ms, so the eight blocks hold about 85 ms together.
constexpr int blockFrames = 512;  // about 11 ms at 48000 Hz
// Rates tried in turn; the first is what Windows mixes at on most machines.
constexpr DWORD rates[] = {48000, 44100, 32000, 22050};

// Each pointers[i] points at names[i] of the same struct, giving the name list in the form
// inputPickNamed takes.
struct Inputs {
  char names[maxInputs][MAXPNAMELEN];
  const char* pointers[maxInputs];
  int count;
  int preferred;  // -1: unknown
};

void listInputs(Inputs* inputs) {
  inputs->count = 0;
  const UINT n = waveInGetNumDevs();
  for (UINT i = 0; i < n && inputs->count < maxInputs; ++i) {
    WAVEINCAPSA caps{};
    if (waveInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    std::memcpy(inputs->names[inputs->count], caps.szPname, MAXPNAMELEN);
    // A driver may fill all MAXPNAMELEN characters, so the last one is forced to NUL.
    inputs->names[inputs->count][MAXPNAMELEN - 1] = '\0';
    inputs->pointers[inputs->count] = inputs->names[inputs->count];
    ++inputs->count;
  }
  DWORD id = 0, flags = 0;
  // The mapper's preferred id is used when it falls within the listed count. Otherwise the first
  // device is used, or -1 when there is none.
  inputs->preferred =
      waveInMessage(reinterpret_cast<HWAVEIN>(static_cast<UINT_PTR>(WAVE_MAPPER)), DRVM_MAPPER_PREFERRED_GET,
                    reinterpret_cast<DWORD_PTR>(&id), reinterpret_cast<DWORD_PTR>(&flags)) == MMSYSERR_NOERROR &&
              id < static_cast<DWORD>(inputs->count)
          ? static_cast<int>(id)
          : (inputs->count ? 0 : -1);
}

}  // namespace

struct AudioInput {
  HWAVEIN device;
  HANDLE wake;  // signalled by the device when a block is done
  HANDLE thread;
  // audioInputClose sets this with InterlockedExchange, and the worker and drain read it.
  volatile LONG stopping;
  CRITICAL_SECTION lock;  // guards history and lost
  char name[MAXPNAMELEN];

  WAVEHDR headers[blockCount];
  int16_t pcm[blockCount][2 * blockFrames];
  float stereo[2 * blockFrames];
  // Blocks come back in the order they were queued, so drain checks only this one and stops at the
  // first that is not done.
  int next;  // the block the device fills first

  InputHistory history;
  bool lost;

  // A snapshot of history taken under the lock, so inputHistoryWindow can work outside it.
  InputHistory copy;  // reader's side
};

namespace {

// Takes every block the device has filled, oldest first, and queues it again.
void drain(AudioInput& in) {
  for (;;) {
    WAVEHDR& h = in.headers[in.next];
    if (!(h.dwFlags & WHDR_DONE)) return;
    // A frame is two 16-bit samples, 4 bytes. A full 2048-byte block gives 512 frames.
    const int frames = static_cast<int>(h.dwBytesRecorded / (2 * sizeof(int16_t)));
    const int16_t* pcm = reinterpret_cast<const int16_t*>(h.lpData);
    // The samples are scaled into [-1, 1): -32768 becomes -1.0 and 32767 becomes about 0.99997.
    for (int i = 0; i < 2 * frames; ++i) in.stereo[i] = pcm[i] * (1.0f / 32768.0f);
    h.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    // The block goes back to the device before the history is touched. Once stopping is set, it is
    // not queued again.
    const bool again = !in.stopping && waveInAddBuffer(in.device, &h, sizeof h) == MMSYSERR_NOERROR;
    EnterCriticalSection(&in.lock);
    inputHistoryPush(&in.history, in.stereo, frames, GetTickCount());
    // A failed re-queue while running sets lost, and nothing here clears it. From then on
    // audioInputWindow gives silence and returns false.
    if (!again && !in.stopping) in.lost = true;
    LeaveCriticalSection(&in.lock);
    in.next = (in.next + 1) % blockCount;
    if (!again) return;
  }
}

DWORD WINAPI worker(void* arg) {
  AudioInput& in = *static_cast<AudioInput*>(arg);
  while (!in.stopping) {
    // The 50 ms timeout lets the loop notice stopping even when no block completes.
    WaitForSingleObject(in.wake, 50);
    drain(in);
  }
  return 0;
}

bool openAt(AudioInput* in, UINT id) {
  // Each rate is tried in turn until waveInOpen accepts one. With CALLBACK_EVENT, the device
  // signals wake whenever a block is done.
  for (DWORD rate : rates) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = rate * 4;
    if (waveInOpen(&in->device, id, &format, reinterpret_cast<DWORD_PTR>(in->wake), 0, CALLBACK_EVENT) ==
        MMSYSERR_NOERROR)
      return true;
  }
  return false;
}

}  // namespace

bool audioInputChosenHere() { return false; }

bool audioInputStart(char*, size_t) { return true; }
void audioInputStop() {}

AudioInput* audioInputOpen(const char* name, char* why, size_t whySize) {
  // The list is static, and the next call overwrites it, so the chosen name is copied out below.
  // With no name given, the preferred device is picked.
  static Inputs inputs;
  listInputs(&inputs);
  InputPick pick{inputs.preferred, nullptr};
  if (name)
    pick = inputPickNamed(inputs.pointers, inputs.count, name);
  else if (pick.index < 0)
    pick.why = "this system offers no recording device";
  if (pick.index < 0) {
    std::snprintf(why, whySize, "%s", pick.why);
    return nullptr;
  }
  AudioInput* in = new (std::nothrow) AudioInput{};
  if (!in) {
    std::snprintf(why, whySize, "out of memory");
    return nullptr;
  }
  std::memcpy(in->name, inputs.names[pick.index], MAXPNAMELEN);
  in->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // The chosen list index is passed on as the waveIn device id.
  if (!in->wake || !openAt(in, static_cast<UINT>(pick.index))) {
    std::snprintf(why, whySize, "the device cannot record");
    if (in->wake) CloseHandle(in->wake);
    delete in;
    return nullptr;
  }
  InitializeCriticalSection(&in->lock);
  inputHistoryClear(&in->history, GetTickCount());
  // All eight blocks are queued at once. Recording only begins when audioInputRun(true) calls
  // waveInStart.
  for (int b = 0; b < blockCount; ++b) {
    WAVEHDR& h = in->headers[b];
    h.lpData = reinterpret_cast<LPSTR>(in->pcm[b]);
    h.dwBufferLength = sizeof in->pcm[b];
    waveInPrepareHeader(in->device, &h, sizeof h);
    waveInAddBuffer(in->device, &h, sizeof h);
  }
  in->thread = CreateThread(nullptr, 0, worker, in, 0, nullptr);
  return in;
}

void audioInputClose(AudioInput* in) {
  if (!in) return;
  // The order matters. Stopping is set first, so drain will not queue again the blocks that
  // waveInReset returns. The event then wakes the worker, which drains them and exits before the
  // headers are unprepared.
  InterlockedExchange(&in->stopping, 1);
  waveInReset(in->device);  // hands every block back, marked done
  SetEvent(in->wake);
  if (in->thread) {
    WaitForSingleObject(in->thread, INFINITE);
    CloseHandle(in->thread);
  }
  for (WAVEHDR& h : in->headers) waveInUnprepareHeader(in->device, &h, sizeof h);
  waveInClose(in->device);
  CloseHandle(in->wake);
  DeleteCriticalSection(&in->lock);
  delete in;
}

void audioInputRun(AudioInput* in, bool run) {
  if (run) {
    EnterCriticalSection(&in->lock);
    // The current tick is handed to the history under the same lock the worker pushes under.
    inputHistoryWake(&in->history, GetTickCount());
    LeaveCriticalSection(&in->lock);
    waveInStart(in->device);
  } else {
    waveInStop(in->device);
  }
}

const char* audioInputName(const AudioInput* in) { return in->name; }

bool audioInputWindow(AudioInput* in, float* mono) {
  EnterCriticalSection(&in->lock);
  in->copy = in->history;
  const bool lost = in->lost;
  LeaveCriticalSection(&in->lock);
  // When the input is lost, mono becomes audioFftSize zeros.
  if (lost)
    std::memset(mono, 0, sizeof(float) * audioFftSize);
  else
    inputHistoryWindow(&in->copy, GetTickCount(), mono);
  return !lost;
}

bool audioInputList(FILE* out) {
  static Inputs inputs;
  listInputs(&inputs);
  for (int i = 0; i < inputs.count; ++i)
    std::fprintf(out, "%s%s\n", i == inputs.preferred ? "* " : "  ", inputs.names[i]);
  return inputs.count > 0;
}
