// The stats line: its exact text, and that one opening gives one line.
#include <gtest/gtest.h>

#include <string>

#include "show_stats.h"

namespace {

TEST(StatsLine, ExactText) {
  char line[160];
  showStatsFormat(line, sizeof line, 300, 5.003, 300, "timer", 0, true, 23.219);
  EXPECT_STREQ(line, "nani: frames=300 seconds=5.003 fps=59.96 presents=300 refresh=0Hz pacing=timer spectrum=nonzero output-delay=23.2ms\n");
  showStatsFormat(line, sizeof line, 600, 10.0, 1440, "vsync", 144, true, 0.0);
  EXPECT_STREQ(line, "nani: frames=600 seconds=10.000 fps=60.00 presents=1440 refresh=144Hz pacing=vsync spectrum=nonzero output-delay=0.0ms\n");
  showStatsFormat(line, sizeof line, 0, 0.0, 0, "unpaced", 0, false, -1.0);
  EXPECT_STREQ(line, "nani: frames=0 seconds=0.000 fps=0.00 presents=0 refresh=0Hz pacing=unpaced spectrum=zero output-delay=none\n");
  // Too small a buffer: cut short, still terminated.
  char tiny[12];
  showStatsFormat(tiny, sizeof tiny, 300, 5.003, 720, "vsync", 144, false, 10.0);
  EXPECT_STREQ(tiny, "nani: frame");
}

TEST(StatsLine, OneLinePerOpeningCountedFromTheOpening) {
  showStatsResetSpectrum();
  ShowStats stats{};
  char line[160] = "";
  EXPECT_FALSE(showStatsClose(&stats, line, sizeof line)) << "a line before any opening";
  showStatsOpen(&stats, 1'000'000'000, "vsync", 75);
  for (int i = 1; i <= 150; ++i) {
    showStatsFrame(&stats, 1'000'000'000 + i * 13'333'333LL);
    if (i % 2) showStatsPresent(&stats);
  }
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_STREQ(line, "nani: frames=150 seconds=2.000 fps=75.00 presents=75 refresh=75Hz pacing=vsync spectrum=zero output-delay=none\n");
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
  showStatsOpen(&stats, 0, "timer", 60);
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_NE(std::string(line).find(" spectrum=nonzero "), std::string::npos) << line;
  showStatsResetSpectrum();
}

// The mean of the estimates, each at its own rate; a reset forgets them.
TEST(StatsLine, OutputDelayIsTheMeanOfTheEstimates) {
  showStatsResetSpectrum();
  EXPECT_LT(showStatsOutputDelayMs(), 0) << "no estimate yet";
  showStatsSawOutputDelay(1024, 44100);   // 23.22 ms
  showStatsSawOutputDelay(4410, 44100);   // 100 ms
  showStatsSawOutputDelay(0, 48000);      // 0 ms
  showStatsSawOutputDelay(1000, 0);       // no rate: not counted
  EXPECT_NEAR(showStatsOutputDelayMs(), (1024.0 / 44100 * 1000 + 100.0) / 3, 1e-9);
  ShowStats stats{};
  char line[200];
  showStatsOpen(&stats, 0, "timer", 60);
  ASSERT_TRUE(showStatsClose(&stats, line, sizeof line));
  EXPECT_NE(std::string(line).find(" output-delay=41.1ms\n"), std::string::npos) << line;
  showStatsResetSpectrum();
  EXPECT_LT(showStatsOutputDelayMs(), 0);
}

}  // namespace
