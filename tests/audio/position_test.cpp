// Which frame is being heard: the SDL backend's estimate against scripted
// callback histories, with a sound server's share behind it, and the trail
// that gives the window ending there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio_trail.h"
#include "play_position.h"

namespace {

constexpr int64_t ms = 1000000;
constexpr int rate = 44100;
constexpr int block = 1024;

TEST(PlayPosition, EstimateAndItsClamps) {
  struct Case {
    const char* what;
    uint64_t handedOut;
    int held;
    int64_t since;
    int rate;
    uint64_t heard;
  };
  const Case cases[] = {
      {"right after a callback: the block just handed over is still to come", 10240, block, 0, rate, 9216},
      {"10 ms later, at the device's rate", 10240, block, 10 * ms, rate, 9216 + 441},
      {"one frame's time less one nanosecond", 10240, block, 22675, rate, 9216},
      {"one frame's time", 10240, block, 22676, rate, 9217},
      {"the whole block played", 10240, block, 23220 * 1000, rate, 10240},
      {"later than the next callback should have come: no further than handed out", 10240, block, 40 * ms, rate, 10240},
      {"a device paused for an hour and more", 10240, block, 5000LL * 1000 * ms, rate, 10240},
      {"the longest wait there is", 10240, block, INT64_MAX, rate, 10240},
      {"a clock read before the callback's stamp", 10240, block, -3 * ms, rate, 9216},
      {"less handed out than the device holds", 512, block, 0, rate, 0},
      {"...and 5 ms on", 512, block, 5 * ms, rate, 220},
      {"nothing handed out yet", 0, block, 30 * ms, rate, 0},
      {"a device that holds nothing back", 10240, 0, 5 * ms, rate, 10240},
      {"48 kHz", 96000, 512, 5 * ms, 48000, 95488 + 240},
      {"an unknown rate does not advance", 10240, block, 5 * ms, 0, 9216},
  };
  for (const Case& c : cases) EXPECT_EQ(playPositionEstimate(c.handedOut, c.held, c.since, c.rate), c.heard) << c.what;
}

// A scripted history of callbacks (each hands over one block at a time
// stamp) and fetches every half millisecond between them: the estimate
// never goes back, never passes what was handed out, never lags it by more
// than the block the device holds, and in a steady run moves at the rate.
TEST(PlayPosition, FollowsAScriptedCallbackHistory) {
  struct Script {
    const char* what;
    std::vector<int64_t> callbacks;  // ns since the start of the output
  };
  const int64_t period = int64_t(block) * 1000000000 / rate;  // 23.2 ms
  std::vector<int64_t> steady, jittery, bursty, stalled;
  for (int i = 0; i < 40; ++i) {
    steady.push_back(i * period);
    jittery.push_back(i * period + (i % 3 - 1) * 2 * ms);
    bursty.push_back((i / 2) * 2 * period);  // two blocks at once, every other period
    stalled.push_back(i * period + (i >= 20 ? 200 * ms : 0));
  }
  const Script scripts[] = {
      {"steady", steady}, {"jittery", jittery}, {"in pairs", bursty}, {"a 200 ms stall", stalled}};
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.what);
    uint64_t handed = 0, previous = 0;
    int64_t lastCallback = 0;
    size_t next = 0;
    for (int64_t t = 0; t < script.callbacks.back() + 2 * period; t += ms / 2) {
      while (next < script.callbacks.size() && script.callbacks[next] <= t) {
        handed += block;
        lastCallback = script.callbacks[next++];
      }
      if (handed == 0) continue;
      const uint64_t heard = playPositionEstimate(handed, block, t - lastCallback, rate);
      ASSERT_GE(heard, previous) << "went back at " << t;
      ASSERT_LE(heard, handed) << "passed what was handed out at " << t;
      ASSERT_GE(heard + block, handed) << "lags more than a block at " << t;
      if (script.callbacks == steady && t < script.callbacks.back() + period) {
        // The first block starts to play at the first callback; from there
        // the device's own clock tells the frame, within one.
        const int64_t byClock = t * rate / 1000000000;
        ASSERT_NEAR(double(heard), double(byClock), 1.0) << "at " << t;
      }
      previous = heard;
    }
  }
}

TEST(PlayPosition, MovedBehindAndItsClamps) {
  struct Case {
    const char* what;
    uint64_t heard;
    int64_t behind;
    uint64_t handedOut;
    uint64_t result;
  };
  const Case cases[] = {
      {"nothing to move", 9000, 0, 10240, 9000},
      {"a server's share back", 9000, 4410, 10240, 4590},
      {"more than was heard: the start", 9000, 9001, 10240, 0},
      {"exactly what was heard", 9000, 9000, 10240, 0},
      {"a negative share moves forward", 9000, -500, 10240, 9500},
      {"...never past what was handed out", 9000, -5000, 10240, 10240},
      {"the most negative share there is", 9000, INT64_MIN, 10240, 10240},
      {"the largest share there is", 9000, INT64_MAX, 10240, 0},
      {"an estimate past what was handed out is held to it first", 12000, 1000, 10240, 9240},
  };
  for (const Case& c : cases) EXPECT_EQ(playPositionBehind(c.heard, c.behind, c.handedOut), c.result) << c.what;
}

TEST(ServerShare, WhatTheServerHoldsBeyondTheBlockStillHeld) {
  struct Case {
    const char* what;
    int64_t serverNs;
    int64_t sinceCallbackNs;
    int64_t share;
  };
  // 44.1 kHz, a 1024-frame block: 100 ms is 4410 frames, 10 ms 441.
  const Case cases[] = {
      {"right after a callback the whole block is still held", 100 * ms, 0, 4410 - 1024},
      {"10 ms later 441 of it are heard", 100 * ms, 10 * ms, 4410 - (1024 - 441)},
      {"a block's time later none is held", 100 * ms, 30 * ms, 4410},
      {"a report from before the callback counts the whole block", 100 * ms, -2 * ms, 4410 - 1024},
      {"a server that holds less than the block", 5 * ms, 0, 220 - 1024},
      {"a server that reports nothing", 0, 5 * ms, -(1024 - 220)},
      {"a negative figure is taken as nothing", -3 * ms, 30 * ms, 0},
      {"an absurd figure is held to ten seconds", INT64_MAX, 30 * ms, 441000},
  };
  for (const Case& c : cases) {
    ServerShare share{};
    EXPECT_EQ(serverShareFrames(&share), 0) << "before any report";
    serverShareAdd(&share, c.serverNs, c.sinceCallbackNs, block, rate);
    EXPECT_EQ(serverShareFrames(&share), c.share) << c.what;
  }
}

TEST(ServerShare, MiddleHalfOfTheRecentReports) {
  // Each reported right after a callback: the block, 1024 frames, comes off.
  const int64_t at40 = 1764 - 1024, at50 = 2205 - 1024, at90 = 3969 - 1024, at200 = 8820 - 1024;
  std::vector<int64_t> steady(32, 40), raised = steady, halfRaised = steady, forgotten(32, 500);
  raised.insert(raised.end(), 24, 200);
  halfRaised.insert(halfRaised.end(), 16, 200);
  forgotten.insert(forgotten.end(), 32, 40);
  struct Case {
    const char* what;
    std::vector<int64_t> serverMs;
    int64_t share;
  };
  const Case cases[] = {
      {"one report", {40}, at40},
      {"two: halfway between", {40, 50}, (at40 + at50) / 2},
      {"three: their mean", {90, 40, 50}, (at90 + at40 + at50) / 3},
      {"four: the two in the middle", {40, 900, 50, 10}, (at40 + at50) / 2},
      {"one late answer among steady ones does not move it", {40, 40, 40, 900, 40, 40}, at40},
      {"a quarter far out on either side does not either", {5, 40, 900, 40, 40, 5, 40, 900}, at40},
      {"32 old reports are forgotten once 32 new ones came", forgotten, at40},
      {"a sink whose latency rose: halfway once half the reports say so", halfRaised, (at40 + at200) / 2},
      {"...and all the way once three quarters do", raised, at200},
  };
  for (const Case& c : cases) {
    ServerShare share{};
    for (int64_t v : c.serverMs) serverShareAdd(&share, v * ms, 0, block, rate);
    EXPECT_EQ(serverShareFrames(&share), c.share) << c.what;
  }
}

// A device whose sound a server holds for a fixed time beyond what the
// device's block accounts for, reported at scattered moments between the
// callbacks: the estimate moved behind by the share lands on the frame the
// server plays, within a frame, whatever the moments.
TEST(ServerShare, EstimateWithTheShareFollowsTheServer) {
  const int64_t period = int64_t(block) * 1000000000 / rate;
  struct Case {
    const char* what;
    int64_t beyondNs;  // the server's own delay beyond the block
  };
  const Case cases[] = {{"a desktop server", 8 * ms}, {"a Bluetooth sink", 180 * ms}, {"none", 0}};
  for (const Case& c : cases) {
    ServerShare share{};
    uint32_t seed = 12345;
    for (int i = 0; i < 16; ++i) {
      seed = seed * 1103515245u + 12345u;
      const int64_t since = int64_t(seed >> 8) % period;
      // What the server holds then: the block less what it played since, and its own delay.
      const int64_t heldNs = period - since;
      serverShareAdd(&share, heldNs + c.beyondNs, since, block, rate);
    }
    const int64_t beyond = c.beyondNs * rate / 1000000000;
    for (int64_t since = 0; since < period; since += ms / 2) {
      const uint64_t handed = 100 * block;
      const uint64_t device = playPositionEstimate(handed, block, since, rate);
      const uint64_t heard = playPositionBehind(device, serverShareFrames(&share), handed);
      const double truth = double(handed - block) + double(since) * rate / 1e9 - double(beyond);
      ASSERT_NEAR(double(heard), truth, 1.5) << c.what << ", " << since << " ns after a callback";
    }
  }
}

// A ramp: frame f of the output carries the value f in both channels.
void pushRamp(AudioTrail* trail, uint64_t from, int frames) {
  std::vector<float> stereo(2 * size_t(frames));
  for (int i = 0; i < frames; ++i) stereo[2 * size_t(i)] = stereo[2 * size_t(i) + 1] = float(from + uint64_t(i));
  audioTrailPushStereo(trail, stereo.data(), frames);
}

// A trail of 8192 frames, the size for an output that holds up to 5000.
struct Trail8k {
  AudioTrail trail{};
  Trail8k() { audioTrailMake(&trail, 5000); }
  ~Trail8k() { audioTrailFree(&trail); }
};

TEST(AudioTrail, SizedForWhatTheOutputHolds) {
  struct Case {
    int held;
    uint64_t frames;
  };
  // One window beyond what is held, and half a window of slack, rounded up
  // to a power of two; never less than two windows.
  const Case cases[] = {{0, 4096}, {1024, 4096}, {1025, 8192}, {5120, 8192}, {5121, 16384}, {23050, 32768}};
  for (const Case& c : cases) EXPECT_EQ(audioTrailFramesFor(c.held), c.frames) << c.held;
}

TEST(AudioTrail, WindowEndsJustBeforeTheFrameAskedFor) {
  Trail8k t;
  AudioTrail& trail = t.trail;
  ASSERT_EQ(trail.frames, 8192u);
  uint64_t written = 0;
  for (int i = 0; i < 12; ++i, written += 1000) pushRamp(&trail, written, 1000);
  ASSERT_EQ(trail.written, 12000u);
  struct Case {
    const char* what;
    uint64_t end;
    uint64_t lastFrame;  // the window's newest frame; its oldest is 2047 before
  };
  const Case cases[] = {
      {"the newest window", 12000, 11999},
      {"a block back", 10976, 10975},
      {"across the ring's seam", 8200, 8199},
      {"the oldest still whole", 12000 - 8192 + 2048, 12000 - 8192 + 2047},
      {"older than that: the oldest kept", 100, 12000 - 8192 + 2047},
      {"past what was written: the newest", 99999, 11999},
  };
  float mono[audioFftSize];
  for (const Case& c : cases) {
    audioTrailWindow(&trail, c.end, mono);
    for (int i = 0; i < audioFftSize; ++i)
      ASSERT_EQ(mono[i], float(c.lastFrame - 2047 + uint64_t(i))) << c.what << ", sample " << i;
  }
}

TEST(AudioTrail, SilenceBeforeTheFirstFrameAndLongBlocks) {
  Trail8k t;
  AudioTrail& trail = t.trail;
  float mono[audioFftSize];
  audioTrailWindow(&trail, 500, mono);
  for (float v : mono) ASSERT_EQ(v, 0.0f) << "nothing written yet";
  pushRamp(&trail, 0, 300);
  audioTrailWindow(&trail, 300, mono);
  for (int i = 0; i < audioFftSize; ++i)
    ASSERT_EQ(mono[i], i < audioFftSize - 300 ? 0.0f : float(i - (audioFftSize - 300))) << i;
  // One block longer than the whole trail: its tail is kept, counted in full.
  audioTrailClear(&trail);
  pushRamp(&trail, 0, 10000);
  EXPECT_EQ(trail.written, 10000u);
  audioTrailWindow(&trail, 10000, mono);
  for (int i = 0; i < audioFftSize; ++i) ASSERT_EQ(mono[i], float(10000 - 2048 + i)) << i;
  // After a jump the frames before the new start are silence, not the old ones.
  audioTrailRestart(&trail, 50000);
  pushRamp(&trail, 50000, 100);
  audioTrailWindow(&trail, 50100, mono);
  for (int i = 0; i < audioFftSize; ++i)
    ASSERT_EQ(mono[i], i < audioFftSize - 100 ? 0.0f : float(50000 + i - (audioFftSize - 100))) << i;
  // Left and right are mixed half and half.
  audioTrailClear(&trail);
  const float pair[2] = {1.0f, 0.5f};
  audioTrailPushStereo(&trail, pair, 1);
  audioTrailWindow(&trail, 1, mono);
  EXPECT_EQ(mono[audioFftSize - 1], 0.75f);
}

}  // namespace
