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
  const std::string path = audio_test_tone_file("hostile-link.ogg", 8000, 440.0, 440.0, 0.5, 8000, 1);
  const std::string bytes = path.empty() ? "" : audio_test_read_file(path);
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
      {"empty file", audio_test_raw_file("hostile-empty.ogg", ""), 1, "the file is empty"},
      {"cut in the first page", audio_test_raw_file("hostile-cut.ogg", link.substr(0, 50)), 1,
       "not a readable Ogg Vorbis file"},
      {"a rate of 1 Hz", audio_test_raw_file("hostile-1hz.ogg", audio_test_with_rate(link, 1)), 1,
       "sample rate of 1 Hz"},
      {"a rate of 2^31 Hz", audio_test_raw_file("hostile-2g.ogg", audio_test_with_rate(link, 0x80000000u)), 1,
       "sample rate of 2147483648 Hz"},
      {"1001 chained streams", audio_test_raw_file("hostile-chain.ogg", audio_test_chain(link, 1001)), 1,
       "more than 1000 chained streams"},
      {"the fuzzer's crash file", NANI_BROKEN_CHAINED, 0, nullptr},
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
    expectOutcome(c, capture_run({NANI_TRACK_CHECK, c.music, "--seconds", "3"}));
  }
}

TEST(HostileMusic, CaptureEndsWithAMessageAndAStatus) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    expectOutcome(c, capture_run({NANI_CAPTURE_TOOL, "--music", c.music, "--fps", "10", "--seconds", "3", "--raw",
                                  "/dev/null"}));
  }
}

}  // namespace
