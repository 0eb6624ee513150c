// What render is handed frame by frame: visualMode under the keys and the
// automatic advance, the spectrum, and the clock with its boundaries, restart
// and wrap-around. A run's frames are compared with a replay of the effect
// given the expected inputs, pixel for pixel and draw for draw.
#include <gtest/gtest.h>

#include <cmath>

#include "show_run.h"

namespace {

// A loud first frame makes the effect fade at once, after which the shaded
// drift (mode 0) draws differently from the other behaviours from frame to
// frame, so every mode leaves its own mark.
constexpr float loud = 100.0f;
constexpr float high = 0.5f;
constexpr DWORD start = 1000;

struct ModeCase {
  const char* name;
  RecordScript script;
  std::vector<FrameInput> frames;
  std::vector<int> decisive;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

RecordScript script(std::initializer_list<DWORD> clock, std::initializer_list<RecordSpectrum> spectra,
                    std::initializer_list<RecordKey> keys) {
  RecordScript s;
  setClock(s, clock);
  setSpectra(s, spectra);
  for (const RecordKey& k : keys) addKey(s, k.frame, k.code, k.atFrameStart);
  return s;
}

RecordScript withoutStream(RecordScript s) {
  s.stream = 0;
  return s;
}

constexpr float justBelow = 0.0001f;  // the float nearest 0.0001 lies under the double 0.0001
static_assert(static_cast<double>(justBelow) < 0.0001);

std::vector<ModeCase> modeCases() {
  const float justAbove = std::nextafter(justBelow, 1.0f);
  const DWORD late = start + 80000;  // past the first 77 s
  return {
      {"TwoUInOneFrameBothCount",
       script({}, {{loud, 0, false}, {0, 0, false}}, {{0, keyU}, {0, keyU}, {2, keyEscape}}),
       {{loud, 0, 0}, {0, 0, 2}, {0, 0, 2}},
       {1, 2}},
      {"ModeTwoAndUReachesOneRenderAsThreeThenZero",
       script({}, {{loud, 0, false}, {0, 0, false}}, {{0, keyU}, {0, keyU}, {1, keyU}, {3, keyEscape}}),
       {{loud, 0, 0}, {0, 0, 2}, {0, 0, 3}, {0, 0, 0}},
       {1, 2, 3}},
      {"IGoesBelowZeroWithoutBound",
       script({}, {{loud, 0, false}, {0, 0, false}}, {{0, keyI}, {1, keyI}, {2, keyU}, {3, keyU}, {4, keyEscape}}),
       {{loud, 0, 0}, {0, 0, -1}, {0, 0, -2}, {0, 0, -1}, {0, 0, 0}},
       {1, 2, 3, 4}},
      {"OtherKeysChangeNothing",
       script({}, {{loud, 0, false}, {0, 0, false}}, {{0, 65}, {0, 32}, {0, 13}, {2, keyEscape}}),
       {{loud, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {1, 2}},
      {"AutomaticAdvanceCyclesEveryFrame",
       script({start, late}, {{loud, high, false}, {0, high, false}}, {{4, keyEscape}}),
       {{loud, high, 0}, {0, high, 1}, {0, high, 2}, {0, high, 0}, {0, high, 1}},
       {1, 2, 3, 4}},
      {"AdvanceNeedsMoreThan77000ms",
       script({start, start + 76999, start + 77000, start + 77001, start + 77002}, {{loud, 0, false}, {0, high, false}},
              {{3, keyEscape}}),
       {{loud, 0, 0}, {0, high, 0}, {0, high, 0}, {0, high, 1}},
       {2, 3}},
      {"AdvanceNeedsValue500AboveTheDouble0001",
       script({start, late}, {{loud, justBelow, false}, {0, justBelow, false}, {0, justAbove, false}, {0, 0, false}},
              {{3, keyEscape}}),
       {{loud, justBelow, 0}, {0, justBelow, 0}, {0, justAbove, 0}, {0, 0, 1}},
       {1, 2, 3}},
      {"AdvanceAfterAKeyAboveTwoStillEndsAtZero",
       script({start, start + 100, start + 100, late},
              {{loud, 0, false}, {0, 0, false}, {0, 0, false}, {0, high, false}, {0, 0, false}},
              {{0, keyU}, {1, keyU}, {2, keyU}, {4, keyEscape}}),
       {{loud, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, high, 3}, {0, 0, 0}},
       {1, 2, 3, 4}},
      {"FailedFetchKeepsThePreviousSpectrum",
       script({start, late}, {{loud, 0, false}, {0, high, false}, {0, 0, true}, {0, 0, false}}, {{4, keyEscape}}),
       {{loud, 0, 0}, {0, high, 0}, {0, high, 1}, {0, 0, 2}, {0, 0, 2}},
       {2, 3, 4}},
      {"NoMusicStreamMeansNoSpectrumAndNoAdvance",
       withoutStream(script({start, late}, {{loud, high, false}}, {{0, keyU}, {3, keyEscape}})),
       {{0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
       {}},
      {"ClockWrapsAroundZero",
       script({0xFFFFFFF0u, 0xFFFFFFF0u + 50, 0xFFFFFFF0u + 77001, 0xFFFFFFF0u + 77002},
              {{loud, high, false}, {0, high, false}}, {{3, keyEscape}}),
       {{loud, high, 0}, {0, high, 0}, {0, high, 1}, {0, high, 2}},
       {1, 2, 3}},
  };
}

class Modes : public testing::TestWithParam<ModeCase> {};

TEST_P(Modes, RenderSeesTheExpectedInputs) {
  const ModeCase& c = GetParam();
  const ShowRun run = runShow(c.script);
  EXPECT_EQ(run.status, 0);
  // Whatever the music did, the Escape exit stops and frees the audio.
  EXPECT_EQ(countLines(run, "BASS_Stop"), 1);
  EXPECT_EQ(countLines(run, "BASS_Free"), 1);
  EXPECT_TRUE(rendersMatch(c.frames, c.decisive));
}

INSTANTIATE_TEST_SUITE_P(Driver, Modes, testing::ValuesIn(modeCases()),
                         [](const testing::TestParamInfo<ModeCase>& i) { return i.param.name; });

TEST(Loop, RestartRenewsOnlyTheClock) {
  RecordScript s =
      script({start, start + 934000, start + 934001, start + 934010, start + 934060, start + 934010 + 77001},
             {{loud, high, false}, {0, high, false}}, {{4, keyEscape}});
  setCommands(s, {1002, IDOK});
  const ShowRun run = runShow(s);
  EXPECT_EQ(run.status, 0);
  // Exactly 934000 goes on; 934001 restarts the clock; the advance then waits
  // another 77 s while the mode, the effect and the picture carry on.
  EXPECT_TRUE(rendersMatch({{loud, high, 0}, {0, high, 1}, {0, high, 2}, {0, high, 2}, {0, high, 0}}, {2, 3, 4}));
  std::vector<std::string> clock;
  for (const std::string& line : run.log)
    if (line.rfind("timeGetTime=", 0) == 0) clock.push_back(line.substr(12));
  EXPECT_EQ(clock, (std::vector<std::string>{"1000", "935000", "935001", "935010", "935060", "1012011", "1012027"}));
  const std::vector<std::string> afterRestart = logAfter(run, "timeGetTime=935010");
  ASSERT_FALSE(afterRestart.empty());
  EXPECT_EQ(afterRestart.front(), "console.key=0");
  const std::vector<std::string> beforeRestart = logAfter(run, "timeGetTime=935001");
  EXPECT_EQ(std::vector<std::string>(beforeRestart.begin(), beforeRestart.begin() + 7),
            lines("BASS_ChannelGetData(7,0x80000002)\nsurface.lock\nsurface.unlock\n"
                  "surface.copy(console)\nconsole.update\nconsole.key=0\ntimeGetTime=935010\n"));
  for (const char* once : {"BASS_Init", "BASS_StreamCreateFile", "BASS_Start", "BASS_StreamPlay", "console.create",
                           "console.open", "surface.create", "BASS_Stop"})
    EXPECT_EQ(countLines(run, once), 1) << once;
}

// Music the user brought lasts as long as the platform says: the show ends
// at the first frame past it, or with loop on starts the music again from its
// start (a flushed play) right before the clock, while the show's own track
// is only ever played once.
TEST(MusicLength, TheShowFollowsTheLengthItIsHanded) {
  struct Case {
    const char* name;
    int32_t lengthMs;
    bool restarts;
    bool loop;
    int frames;        // frames drawn
    int flushedPlays;  // BASS_StreamPlay(7,1,4) calls
    const char* firstPlay;
  };
  const Case cases[] = {
      // Played once, without the loop flag: nothing of its start is heard again
      // past its end while the show's clock catches up.
      {"UserMusicEnds", 4000, true, false, 3, 0, "BASS_StreamPlay(7,0,0)"},
      {"UserMusicLoops", 4000, true, true, 5, 1, "BASS_StreamPlay(7,0,4)"},
      {"OwnTrackLoopsByItself", 4000, false, true, 5, 0, "BASS_StreamPlay(7,0,4)"},
      {"OwnTrackUnloopedLoopsByItself", 934000, false, false, 5, 0, "BASS_StreamPlay(7,0,4)"},
      {"ListeningNeverEnds", 2147483647, false, false, 5, 0, "BASS_StreamPlay(7,0,4)"},
  };
  for (const Case& c : cases) {
    // Frames at 1016, 4000 (goes on), 5001 (past the length), 5017, 5033.
    RecordScript s =
        script({start, start + 16, start + 4000, start + 4001, start + 4017, start + 4033}, {}, {{4, keyEscape}});
    if (c.loop) setCommands(s, {1002, IDOK});
    s.musicShowMs = c.lengthMs;
    s.musicRestartsWithClock = c.restarts;
    const ShowRun run = runShow(s);
    EXPECT_EQ(run.status, 0) << c.name;
    EXPECT_EQ(framesDrawn(), c.frames) << c.name;
    EXPECT_EQ(countLines(run, "BASS_StreamPlay(7,1,4)"), c.flushedPlays) << c.name;
    EXPECT_EQ(countLines(run, c.firstPlay), 1) << c.name;
    EXPECT_EQ(countLines(run, "BASS_Stop"), 1) << c.name;
    EXPECT_EQ(countLines(run, "BASS_Free"), 1) << c.name;
    if (c.flushedPlays) {
      // The music starts again first, then the clock is read for the new start.
      const std::vector<std::string> after = logAfter(run, "BASS_StreamPlay(7,1,4)");
      ASSERT_FALSE(after.empty());
      EXPECT_EQ(after.front(), "timeGetTime=5017") << c.name;
    }
    if (!c.loop && c.lengthMs == 4000) {
      const std::vector<std::string> after = logAfter(run, "timeGetTime=5001");
      EXPECT_EQ(std::vector<std::string>(after.begin() + 5, after.end()),
                lines("console.key=0\nconsole.close\nBASS_Stop\nBASS_Free\n"
                      "surface.release\nformat.release\nconsole.release\n"))
          << c.name;
    }
  }
}

}  // namespace
