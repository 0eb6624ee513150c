// Music made to hurt the tools: a file the decoder refuses ends the run with
// status 1 and a message that says why; the fuzzer's crash file (a chained
// stream with mutated bytes) plays what it can and ends normally.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "capture/support.h"
#include "audio/test_tracks.h"

namespace {

// One second of 8 kHz mono, as the bytes of a whole Ogg stream.
std::string shortLink() {
  const std::string path = audioTestToneFile("hostile-link.ogg", 8000, 440.0, 440.0, 0.5, 8000, 1);
  const std::string bytes = path.empty() ? "" : audioTestReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

struct Case {
  const char* name;
  std::string music;
  int status;
  const char* message;  // in standard error; nullptr when it plays
};

std::vector<Case> cases() {
  const std::string link = shortLink();
  return {
      {"empty file", audioTestRawFile("hostile-empty.ogg", ""), 1, "the file is empty"},
      {"cut in the first page", audioTestRawFile("hostile-cut.ogg", link.substr(0, 50)), 1,
       "not a readable Ogg Vorbis file"},
      {"a rate of 1 Hz", audioTestRawFile("hostile-1hz.ogg", audioTestWithRate(link, 1)), 1,
       "sample rate of 1 Hz"},
      {"a rate of 2^31 Hz", audioTestRawFile("hostile-2g.ogg", audioTestWithRate(link, 0x80000000u)), 1,
       "sample rate of 2147483648 Hz"},
      {"1001 chained streams", audioTestRawFile("hostile-chain.ogg", audioTestChain(link, 1001)), 1,
       "more than 1000 chained streams"},
      {"the fuzzer's crash file", NANI_BROKEN_CHAINED, 0, nullptr},
      {"an Opus file whose last page says 2^62", NANI_OPUS_GRANULE_HUGE, 1, "a length of more than a week"},
  };
}

void expectOutcome(const Case& c, const RunResult& run) {
  ASSERT_TRUE(run.exited()) << "ended by a signal: " << run.err;
  EXPECT_EQ(run.exitCode(), c.status) << run.err;
  if (c.message) EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

TEST(HostileMusic, TrackCheckEndsWithAMessageAndAStatus) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, runCapture({NANI_TRACK_CHECK, c.music, "--seconds", "3"}));
  }
}

TEST(HostileMusic, CaptureEndsWithAMessageAndAStatus) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, runCapture({NANI_CAPTURE_TOOL, "--music", c.music, "--fps", "10", "--seconds", "3", "--raw",
                                  "/dev/null"}));
  }
}

}  // namespace
