// What a sound server says it still holds of the show's stream. SDL2 counts
// only its own block; behind it a PulseAudio server (or PipeWire's, which
// answers the same protocol) keeps tens of milliseconds more, a Bluetooth
// sink a few hundred. Where SDL plays through such a server, a thread of ours
// asks it now and then for the latency of our stream; nothing else waits on
// the answer.
#pragma once
#include <cstdint>

struct ServerLatencySample {
  int64_t latencyNs;        // the stream's buffer plus the sink's, as reported
  int64_t sinceCallbackNs;  // from the last device callback to the report
  uint64_t serial;          // counts the samples; 0 before the first
};

// Starts asking when SDL's audio driver `driver` talks to such a server, and
// the server answers; else nothing happens and no sample ever comes.
void serverLatencyStart(const char* driver);
void serverLatencyStop();
// From the device's callback, after it handed a block over (any block,
// silence too): a few atomic stores, so a real-time thread may call it.
void serverLatencyCallbackRan(int64_t nowNs);
// The newest sample, without waiting: false when there is none yet, or when
// it is being written just now.
bool serverLatencyLatest(ServerLatencySample* sample);
