// The stats line: its exact text, and that one opening gives one line.
#include <gtest/gtest.h>

#include <string>

#include "show_stats.h"

namespace {

TEST(StatsLine, ExactText) {
  char line[200];
  showStatsFormat(line, sizeof line, {300, 300, 5.003, 300, "timer", 0, true, true, 23.219});
  EXPECT_STREQ(line,
               "nani: frames=300 asked=300 seconds=5.003 fps=59.96 presents=300 refresh=0Hz pacing=timer "
               "spectrum=nonzero output-delay=23.2ms\n");
  showStatsFormat(line, sizeof line, {600, 600, 10.0, 1440, "vsync", 144, true, true, 0.0});
  EXPECT_STREQ(line,
               "nani: frames=600 asked=600 seconds=10.000 fps=60.00 presents=1440 refresh=144Hz pacing=vsync "
               "spectrum=nonzero output-delay=0.0ms\n");
  showStatsFormat(line, sizeof line, {0, 0, 0.0, 0, "unpaced", 0, false, false, 0.0});
  EXPECT_STREQ(line,
               "nani: frames=0 asked=0 seconds=0.000 fps=0.00 presents=0 refresh=0Hz pacing=unpaced spectrum=zero "
               "output-delay=none\n");
  // A rate the display could not keep; a picture asked to come early.
  showStatsFormat(line, sizeof line, {680, 10000, 10.0, 680, "vsync", 68, true, true, -176.8});
  EXPECT_STREQ(line,
               "nani: frames=680 asked=10000 seconds=10.000 fps=68.00 presents=680 refresh=68Hz pacing=vsync "
               "spectrum=nonzero output-delay=-176.8ms\n");
  // Too small a buffer: cut short, still terminated.
  char tiny[12];
  showStatsFormat(tiny, sizeof tiny, {300, 300, 5.003, 720, "vsync", 144, false, true, 10.0});
  EXPECT_STREQ(tiny, "nani: frame");
}

// Frames asked: the rate over the time from the opening to the last frame.
TEST(StatsLine, AskedIsTheRateOverTheTime) {
  ShowStats stats{};
  showStatsOpen(&stats, 5'000'000'000, "timer", 0, 1000);
  EXPECT_EQ(showStatsAsked(&stats), 0u);
  for (int i = 1; i <= 68; ++i) showStatsFrame(&stats, 5'000'000'000 + i * 14'705'882LL);  // 68 a second
  EXPECT_EQ(showStatsAsked(&stats), 1000u);
  EXPECT_EQ(stats.frames, 68u);
  // Days of show: the product of nanoseconds and rate does not overflow.
  showStatsFrame(&stats, 5'000'000'000 + 3 * 86'400'000'000'000LL);
  EXPECT_EQ(showStatsAsked(&stats), 3ull * 86'400 * 1000);
  // Unpaced (no rate): as many as it made.
  showStatsOpen(&stats, 0, "unpaced", 0, 0);
  for (int i = 1; i <= 5; ++i) showStatsFrame(&stats, i * 1'000'000LL);
  EXPECT_EQ(showStatsAsked(&stats), 5u);
}

TEST(StatsLine, OneLinePerOpeningCountedFromTheOpening) {
  showStatsResetSpectrum();
  ShowStats stats{};
  char line[160] = "";
  EXPECT_FALSE(showStatsClose(&stats, line, sizeof line)) << "a line before any opening";
  showStatsOpen(&stats, 1'000'000'000, "vsync", 75, 75);
  for (int i = 1; i <= 150; ++i) {
    showStatsFrame(&stats, 1'000'000'000 + i * 13'333'333LL);
    if (i % 2) showStatsPresent(&stats);
  }
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_STREQ(line,
               "nani: frames=150 asked=150 seconds=2.000 fps=75.00 presents=75 refresh=75Hz pacing=vsync spectrum=zero "
               "output-delay=none\n");
  EXPECT_FALSE(showStatsClose(&stats, line, sizeof line)) << "a second line for the same show";
  showStatsFrame(&stats, 9'000'000'000);
  showStatsPresent(&stats);
  EXPECT_EQ(stats.frames, 150u) << "counted after the end";
  EXPECT_EQ(stats.presents, 75u) << "counted after the end";
}

TEST(StatsLine, SpectrumTurnsNonzeroOnAnyValueAndStays) {
  showStatsResetSpectrum();
  float values[1024] = {};
  showStatsSawSpectrum(values, 1024);
  EXPECT_FALSE(showStatsSpectrumNonzero());
  values[1023] = 1e-9f;
  showStatsSawSpectrum(values, 1023);
  EXPECT_FALSE(showStatsSpectrumNonzero()) << "looked past the count";
  showStatsSawSpectrum(values, 1024);
  EXPECT_TRUE(showStatsSpectrumNonzero());
  values[1023] = 0;
  showStatsSawSpectrum(values, 1024);
  EXPECT_TRUE(showStatsSpectrumNonzero()) << "a silent fetch later forgets the music";
  ShowStats stats{};
  char line[160];
  showStatsOpen(&stats, 0, "timer", 60, 60);
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_NE(std::string(line).find(" spectrum=nonzero "), std::string::npos) << line;
  showStatsResetSpectrum();
}

// The mean of the estimates, each at its own rate; a reset forgets them.
TEST(StatsLine, OutputDelayIsTheMeanOfTheEstimates) {
  showStatsResetSpectrum();
  double ms = 0;
  EXPECT_FALSE(showStatsOutputDelayMs(&ms)) << "no estimate yet";
  showStatsSawOutputDelay(1024, 44100);  // 23.22 ms
  showStatsSawOutputDelay(4410, 44100);  // 100 ms
  showStatsSawOutputDelay(0, 48000);     // 0 ms
  showStatsSawOutputDelay(1000, 0);      // no rate: not counted
  ASSERT_TRUE(showStatsOutputDelayMs(&ms));
  EXPECT_NEAR(ms, (1024.0 / 44100 * 1000 + 100.0) / 3, 1e-9);
  ShowStats stats{};
  char line[200];
  showStatsOpen(&stats, 0, "timer", 60, 60);
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_NE(std::string(line).find(" output-delay=41.1ms\n"), std::string::npos) << line;
  showStatsResetSpectrum();
  EXPECT_FALSE(showStatsOutputDelayMs(&ms));
  // A picture asked to come earlier than the output holds: a negative mean.
  showStatsSawOutputDelay(-8820, 44100);  // -200 ms
  ASSERT_TRUE(showStatsOutputDelayMs(&ms));
  EXPECT_NEAR(ms, -200.0, 1e-9);
  showStatsResetSpectrum();
}

}  // namespace
