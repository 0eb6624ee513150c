// A live input's window: what it sent last, or silence once it has been quiet
// for longer than a quarter second, on a clock that may wrap.
#include <gtest/gtest.h>

#include <vector>

#include "input_history.h"

namespace {

TEST(InputHistory, QuietInputIsSilence) {
  struct Case {
    const char* what;
    uint32_t pushedAt;
    uint32_t askedAt;
    bool heard;
  };
  const Case cases[] = {
      {"at once", 1000, 1000, true},
      {"at the limit", 1000, 1000 + inputQuietMs, true},
      {"a millisecond past it", 1000, 1001 + inputQuietMs, false},
      {"across the clock's wrap", 0xFFFFFF00u, 0xFFFFFF00u + 200u, true},
      {"quiet across the wrap", 0xFFFFFF00u, 0xFFFFFF00u + 300u, false},
  };
  std::vector<float> stereo(2 * audioFftSize);
  for (int i = 0; i < audioFftSize; ++i) stereo[2 * i] = stereo[2 * i + 1] = static_cast<float>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputHistory h;
    inputHistoryClear(&h, c.pushedAt - 5000);
    inputHistoryPush(&h, stereo.data(), audioFftSize, c.pushedAt);
    std::vector<float> mono(audioFftSize, -1.0f);
    inputHistoryWindow(&h, c.askedAt, mono.data());
    EXPECT_EQ(mono.front(), c.heard ? 1.0f : 0.0f);
    EXPECT_EQ(mono.back(), c.heard ? static_cast<float>(audioFftSize) : 0.0f);
  }
}

// A source that was paused is not silence the moment it runs again: the
// quiet counts from the start, and an empty block does not reset it.
TEST(InputHistory, QuietCountsFromTheStart) {
  InputHistory h;
  inputHistoryClear(&h, 0);
  const float frame[2] = {0.5f, 0.25f};
  inputHistoryPush(&h, frame, 1, 10);
  float mono[audioFftSize];
  inputHistoryWindow(&h, 5000, mono);
  EXPECT_EQ(mono[audioFftSize - 1], 0.0f);
  inputHistoryWake(&h, 5000);
  inputHistoryWindow(&h, 5100, mono);
  EXPECT_EQ(mono[audioFftSize - 1], 0.375f);
  inputHistoryPush(&h, frame, 0, 5200);
  inputHistoryWindow(&h, 5400, mono);
  EXPECT_EQ(mono[audioFftSize - 1], 0.0f);
}

}  // namespace
