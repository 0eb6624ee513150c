// Which input a name or the default means.
#include <gtest/gtest.h>

#include "input_pick.h"

namespace {

// Two plain inputs and two monitors; "Analog Stereo" appears in three of these names, while "Mono"
// appears only in the name at index 2.
const char* const desktop[] = {
    "Built-in Audio Analog Stereo",
    "Monitor of Built-in Audio Analog Stereo",
    "USB Headset Mono",
    "Monitor of USB Headset Analog Stereo",
};
// Must equal the number of names in desktop above, because the picks are given this count and not
// the array's size.
constexpr int desktopCount = 4;

TEST(InputPick, ByName) {
  struct Case {
    const char* wanted;
    int index;  // -1: none
    const char* why;
  };
  // "Built-in Audio Analog Stereo" is also part of the name at index 1, so the expected 0 shows an
  // exact match beating a partial one. "Monitor of USB" is part of only the name at index 3.
  const Case cases[] = {
      {"USB Headset Mono", 2, nullptr},
      {"usb headset mono", 2, nullptr},  // letter case aside
      {"Mono", 2, nullptr},              // a part of one name
      {"Monitor of USB", 3, nullptr},
      {"Built-in Audio Analog Stereo", 0, nullptr},  // exact wins over being part of another
      {"Analog Stereo", -1, "several inputs have that name in theirs (see --list-inputs)"},
      {"Line In", -1, "no such input (see --list-inputs)"},
      {"", -1, "no input named"},
      {nullptr, -1, "no input named"},
  };
  for (const Case& c : cases) {
    const InputPick p = inputPickNamed(desktop, desktopCount, c.wanted);
    EXPECT_EQ(p.index, c.index) << (c.wanted ? c.wanted : "(null)");
    if (c.why)
      EXPECT_STREQ(p.why, c.why) << (c.wanted ? c.wanted : "(null)");
    else
      EXPECT_EQ(p.why, nullptr);
  }
  // With a count of zero, the reason speaks of the empty list even though a name was given.
  EXPECT_STREQ(inputPickNamed(desktop, 0, "Mono").why, "this system offers no inputs");
}

TEST(InputPick, DefaultMonitor) {
  struct Case {
    const char* const* names;
    int count;
    const char* output;
    int index;
  };
  const char* const oneMonitor[] = {"Mic", "Monitor of Speakers"};
  const char* const noMonitor[] = {"Mic", "Line In"};
  // For "USB Headset Analog Stereo" the expected 3 is the name "Monitor of USB Headset Analog
  // Stereo". With a single monitor, that monitor is picked whether the default output is unknown
  // or has no monitor of its own.
  const Case cases[] = {
      {desktop, desktopCount, "USB Headset Analog Stereo", 3},
      {desktop, desktopCount, "Built-in Audio Analog Stereo", 1},
      {desktop, desktopCount, nullptr, -1},        // two monitors, no default known
      {desktop, desktopCount, "HDMI Output", -1},  // the default has no monitor listed
      {oneMonitor, 2, nullptr, 1},                 // the only one there is
      {oneMonitor, 2, "HDMI Output", 1},
      {noMonitor, 2, "Speakers", -1},
      {noMonitor, 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    const InputPick p = inputPickMonitor(c.names, c.count, c.output);
    EXPECT_EQ(p.index, c.index) << (c.output ? c.output : "(null)") << " among " << c.count;
    // A reason comes back exactly when no input was picked.
    EXPECT_EQ(p.why == nullptr, c.index >= 0);
  }
}

// The monitor test needs "Monitor of" at the start of the name, followed by more text.
TEST(InputPick, Monitors) {
  EXPECT_TRUE(inputIsMonitor("Monitor of Speakers"));
  EXPECT_FALSE(inputIsMonitor("Monitor"));
  EXPECT_FALSE(inputIsMonitor("Speakers Monitor of"));
}

}  // namespace
