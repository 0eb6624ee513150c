// Asks a PulseAudio server, on libpulse's own thread, how much of our stream
// it still holds, so the picture can wait for sound the server keeps beyond
// SDL's block (server_latency.h).
//
// Our stream is SDL's: we find it among the server's sink inputs by the
// process id that libpulse puts on every client's streams (PipeWire's
// server does the same). Each answer is placed between two device
// callbacks: every callback hands the server another block, so an answer
// with a callback between question and answer cannot be placed, and is
// dropped.
#include "server_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sdl_internal.h"

namespace {

constexpr pa_usec_t askEveryUs = 125000;
// No output holds ten seconds; a larger figure is not believed.
constexpr uint64_t mostUs = 10000000;

struct Asker {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_time_event* timer = nullptr;
  char pid[24] = "";
  // The question in flight (the loop's thread only).
  int64_t sentNs = 0;
  uint64_t callbacksAtSend = 0;
  bool found = false;
  uint32_t foundIndex = 0;
  uint64_t foundUs = 0;
};

Asker asker;

// Written by the device's callback: the callback's time first, then the
// count, so a reader that sees the count sees the time too.
std::atomic<uint64_t> callbacks{0};
std::atomic<int64_t> lastCallbackNs{0};

std::mutex publishing;
ServerLatencySample latest{};

uint64_t believable(uint64_t us) { return us < mostUs ? us : mostUs; }

void askLater() {
  if (asker.timer) pa_context_rttime_restart(asker.context, asker.timer, pa_rtclock_now() + askEveryUs);
}

void answered() {
  const int64_t receivedNs = nani_sdl::nowNs();
  const uint64_t count = callbacks.load(std::memory_order_acquire);
  const int64_t callbackNs = lastCallbackNs.load(std::memory_order_relaxed);
  if (!asker.found || count == 0 || count != asker.callbacksAtSend || callbackNs > asker.sentNs) return;
  // The server answered somewhere between the question and the answer.
  const int64_t atNs = asker.sentNs + (receivedNs - asker.sentNs) / 2;
  std::lock_guard<std::mutex> hold(publishing);
  latest.latencyNs = static_cast<int64_t>(asker.foundUs) * 1000;
  latest.sinceCallbackNs = atNs - callbackNs;
  ++latest.serial;
}

void listed(pa_context*, const pa_sink_input_info* info, int eol, void*) {
  if (eol == 0 && info) {
    const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
    // SDL opens one stream; should there be more, the newest is the one playing.
    if (pid && std::strcmp(pid, asker.pid) == 0 && (!asker.found || info->index > asker.foundIndex)) {
      asker.found = true;
      asker.foundIndex = info->index;
      asker.foundUs = believable(info->buffer_usec) + believable(info->sink_usec);
    }
    return;
  }
  if (eol > 0) answered();
  askLater();
}

void ask(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
  asker.found = false;
  asker.callbacksAtSend = callbacks.load(std::memory_order_acquire);
  asker.sentNs = nani_sdl::nowNs();
  pa_operation* question = pa_context_get_sink_input_info_list(asker.context, listed, nullptr);
  if (question)
    pa_operation_unref(question);
  else
    askLater();
}

void stateChanged(pa_context* context, void*) {
  // A server that refuses us or goes away leaves the estimate as SDL's alone.
  if (pa_context_get_state(context) == PA_CONTEXT_READY && !asker.timer)
    asker.timer = pa_context_rttime_new(context, pa_rtclock_now(), ask, nullptr);
}

// A sample belongs to one output's run.
void forget() {
  std::lock_guard<std::mutex> hold(publishing);
  latest = ServerLatencySample{};
}

}  // namespace

void serverLatencyStart(const char* driver) {
  if (asker.loop) return;
  callbacks.store(0);
  lastCallbackNs.store(0);
  forget();
  if (!driver || (std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0)) return;
  std::snprintf(asker.pid, sizeof asker.pid, "%ld", static_cast<long>(getpid()));
  asker.loop = pa_threaded_mainloop_new();
  if (!asker.loop) return;
  asker.context = pa_context_new(pa_threaded_mainloop_get_api(asker.loop), "nani");
  if (asker.context) {
    pa_context_set_state_callback(asker.context, stateChanged, nullptr);
    // Only a server already there, found as SDL found it (PULSE_SERVER, or
    // the user's own); none is started for us.
    if (pa_context_connect(asker.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
        pa_threaded_mainloop_start(asker.loop) == 0)
      return;
  }
  serverLatencyStop();
}

void serverLatencyStop() {
  if (!asker.loop) {
    forget();
    return;
  }
  pa_threaded_mainloop_lock(asker.loop);
  if (asker.timer) pa_threaded_mainloop_get_api(asker.loop)->time_free(asker.timer);
  asker.timer = nullptr;
  if (asker.context) {
    pa_context_disconnect(asker.context);
    pa_context_unref(asker.context);
    asker.context = nullptr;
  }
  pa_threaded_mainloop_unlock(asker.loop);
  pa_threaded_mainloop_stop(asker.loop);
  pa_threaded_mainloop_free(asker.loop);
  asker.loop = nullptr;
  // Now that nothing can answer any more.
  forget();
}

void serverLatencyCallbackRan(int64_t nowNs) {
  lastCallbackNs.store(nowNs, std::memory_order_relaxed);
  callbacks.fetch_add(1, std::memory_order_release);
}

bool serverLatencyLatest(ServerLatencySample* sample) {
  std::unique_lock<std::mutex> hold(publishing, std::try_to_lock);
  if (!hold.owns_lock() || latest.serial == 0) return false;
  *sample = latest;
  return true;
}
