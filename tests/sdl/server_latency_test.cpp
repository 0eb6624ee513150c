// The sound server's figure for our stream, against a real server:
// with_pulse.sh starts a private PulseAudio whose default output is a null
// sink. SDL plays silence into it; what the asker reports is compared with
// what pactl says of the same stream, and nothing may be reported where
// there is no such server or no stream of ours.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "sdl_internal.h"
#include "server_latency.h"

namespace {

constexpr int rate = 44100;
constexpr int block = 1024;

void SDLCALL playSilence(void*, Uint8* bytes, int length) {
  std::memset(bytes, 0, static_cast<size_t>(length));
  serverLatencyCallbackRan(nani_sdl::nowNs());
}

// The samples that come within `ms` milliseconds, each once.
std::vector<ServerLatencySample> samplesFor(int ms) {
  std::vector<ServerLatencySample> got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  uint64_t seen = 0;
  while (std::chrono::steady_clock::now() < end) {
    ServerLatencySample s{};
    if (serverLatencyLatest(&s) && s.serial != seen) {
      seen = s.serial;
      got.push_back(s);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return got;
}

// What pactl reports as buffer plus sink latency of this process's streams,
// in ms: one figure a stream.
std::vector<double> pactlLatencies() {
  std::vector<double> found;
  FILE* p = popen("pactl list sink-inputs", "r");
  if (!p) return found;
  const std::string pid = "application.process.id = \"" + std::to_string(getpid()) + "\"";
  char line[512];
  double buffer = 0, sink = 0;
  while (std::fgets(line, sizeof line, p)) {
    unsigned long long us = 0;
    if (std::sscanf(line, " Buffer Latency: %llu usec", &us) == 1) buffer = us / 1000.0;
    if (std::sscanf(line, " Sink Latency: %llu usec", &us) == 1) sink = us / 1000.0;
    if (std::strstr(line, pid.c_str())) found.push_back(buffer + sink);
  }
  pclose(p);
  return found;
}

// Whether the server plays any stream at all.
bool anyStream() {
  FILE* p = popen("pactl list short sink-inputs", "r");
  if (!p) return false;
  char line[512];
  bool any = false;
  while (std::fgets(line, sizeof line, p)) any = true;
  pclose(p);
  return any;
}

// A stream of ours through SDL's `driver`: on the private server for
// pulseaudio, asking for `latencyMs` (0: SDL's own request) as a program may
// through PULSE_LATENCY_MSEC.
struct Stream {
  SDL_AudioDeviceID device = 0;
  explicit Stream(int latencyMs, const char* driver = "pulseaudio") {
    if (latencyMs > 0) setenv("PULSE_LATENCY_MSEC", std::to_string(latencyMs).c_str(), 1);
    const char* was = std::getenv("SDL_AUDIODRIVER");
    const std::string before = was ? was : "";
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && std::strcmp(SDL_GetCurrentAudioDriver(), driver) == 0) {
      SDL_AudioSpec want{}, have{};
      want.freq = rate;
      want.format = AUDIO_F32SYS;
      want.channels = 2;
      want.samples = block;
      want.callback = playSilence;
      device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (device) SDL_PauseAudioDevice(device, 0);
    }
    unsetenv("PULSE_LATENCY_MSEC");
    if (was)
      setenv("SDL_AUDIODRIVER", before.c_str(), 1);
    else
      unsetenv("SDL_AUDIODRIVER");
  }
  ~Stream() {
    if (device) SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
};

class ServerLatency : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run under tests/support/with_pulse.sh"; }
  void TearDown() override { serverLatencyStop(); }
};

double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

TEST_F(ServerLatency, ReportsOurStreamAsTheServerListsIt) {
  struct Case {
    const char* what;
    int latencyMs;
  };
  const Case cases[] = {{"SDL's own request", 0}, {"a stream held 150 ms, as by a Bluetooth sink", 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream(c.latencyMs);
    ASSERT_NE(stream.device, 0u) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentAudioDriver(), "pulseaudio") << "run with SDL_AUDIODRIVER=pulseaudio";
    serverLatencyStart(SDL_GetCurrentAudioDriver());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the stream's start
    std::vector<double> ours, pactl;
    for (int round = 0; round < 6; ++round) {
      for (const ServerLatencySample& s : samplesFor(250)) {
        // Taken between two callbacks, after the last one.
        EXPECT_GE(s.sinceCallbackNs, 0);
        EXPECT_LT(s.sinceCallbackNs, 1000000000LL);
        ours.push_back(static_cast<double>(s.latencyNs) / 1e6);
      }
      const std::vector<double> listed = pactlLatencies();
      ASSERT_EQ(listed.size(), 1u) << "pactl lists one stream of this process";
      pactl.push_back(listed[0]);
    }
    // Eight a second, less those a callback crossed.
    EXPECT_GE(ours.size(), 3u);
    // The figure moves by up to a block (23 ms) between callbacks; the means
    // of a few samples agree within a few ms.
    EXPECT_NEAR(mean(ours), mean(pactl), 8.0) << ours.size() << " samples of ours, " << pactl.size() << " of pactl's";
    if (c.latencyMs > 0) {
      EXPECT_GT(mean(ours), 50.0) << "the longer latency asked for is seen";
    }
    serverLatencyStop();
    // Stopped: the run's samples are gone and no more come.
    EXPECT_TRUE(samplesFor(600).empty());
  }
}

TEST_F(ServerLatency, NothingWithoutSuchAServerOrAStreamOfOurs) {
  // Another program's stream on the server: only ours may be reported.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    const int zero = open("/dev/zero", O_RDONLY);
    if (zero < 0 || dup2(zero, 0) < 0) _exit(127);
    execlp("pacat", "pacat", "--raw", "--format=float32le", "--rate=44100", "--channels=2", nullptr);
    _exit(127);
  }
  for (int i = 0; i < 50 && !anyStream(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(anyStream()) << "pacat's stream did not come";
  const std::string server = std::getenv("PULSE_SERVER");
  ASSERT_EQ(pactlLatencies().size(), 0u) << "a stream of this process before the test";
  struct Case {
    const char* what;
    const char* sdlDriver;      // where our sound goes
    const char* driver;         // the name the asker is given
    const char* serverAddress;  // PULSE_SERVER for the asker
  };
  const Case cases[] = {
      {"ALSA", "pulseaudio", "alsa", server.c_str()},
      {"SDL's dummy output", "pulseaudio", "dummy", server.c_str()},
      {"SDL's disk writer", "pulseaudio", "disk", server.c_str()},
      {"no driver", "pulseaudio", nullptr, server.c_str()},
      {"a server that is not there", "pulseaudio", "pulseaudio", "unix:/nonexistent/native"},
      {"a server that plays only another program's stream", "dummy", "pulseaudio", server.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Our callbacks run all along; only the asker is pointed elsewhere.
    Stream stream(0, c.sdlDriver);
    ASSERT_NE(stream.device, 0u) << SDL_GetError();
    setenv("PULSE_SERVER", c.serverAddress, 1);
    serverLatencyStart(c.driver);
    setenv("PULSE_SERVER", server.c_str(), 1);
    EXPECT_TRUE(samplesFor(1200).empty());
    serverLatencyStop();
  }
  // It played all along.
  int status = 0;
  EXPECT_EQ(waitpid(other, &status, WNOHANG), 0) << "pacat ended early";
  kill(other, SIGTERM);
  waitpid(other, &status, 0);
}

}  // namespace
