// Music that cannot be played, one table of problems through every program
// that takes music: the show (its stderr; the chooser's line, the page and
// the Windows dialog's title use the same words, audio_problem.h), the
// recording and nani-track-check. Each names the file and gives the same
// reason, and each ends with its own status, never a signal: the show runs
// silent (0), the tools stop (1). The fuzzer's crash file (a chained stream
// with mutated bytes) plays what it can and ends normally.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "audio/test_tracks.h"
#include "capture/support.h"

namespace {

// One second of 8 kHz mono, as the bytes of a whole Ogg stream.
std::string shortLink() {
  const std::string path = audioTestToneFile("hostile-link.ogg", 8000, 440.0, 440.0, 0.5, 8000, 1);
  const std::string bytes = path.empty() ? "" : audioTestReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// A WAV file of 16-bit mono PCM at `rate`, a tenth of a second of silence.
std::string wavAt(uint32_t rate) {
  auto le = [](uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t frames = rate / 10 > 0 ? rate / 10 : 1, data = frames * 2;
  return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) +
         le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

struct Case {
  const char* name;
  std::string music;
  const char* reason;  // after "“MUSIC” cannot be played: "; nullptr when it plays
};

std::vector<Case> cases() {
  const std::string link = shortLink();
  const std::string folder = audioTestPath("hostile-folder.ogg");
  mkdir(folder.c_str(), 0700);
  return {
      {"missing", audioTestPath("hostile-missing.ogg"), "no such file"},
      {"a folder with no music in it (a folder plays its music files)", folder, "no music in the folder"},
      {"unreadable", "/proc/sys/vm/compact_memory", "it cannot be read (Permission denied)"},
      {"empty", audioTestRawFile("hostile-empty.ogg", ""), "the file is empty"},
      {"of no known format", audioTestRawFile("hostile-notes.ogg", std::string(5000, 'x')),
       "not a format nani plays (Ogg Vorbis, Ogg Opus, FLAC, MP3 or WAV)"},
      {"cut in the first page", audioTestRawFile("hostile-cut.ogg", link.substr(0, 50)),
       "an Ogg Vorbis file that is damaged or cut short, or holds no sound"},
      {"a WAV file at 500 Hz", audioTestRawFile("hostile-500.wav", wavAt(500)),
       "a WAV file at 500 Hz: rates 1,000\u2013768,000 Hz play"},
      {"a WAV file at 1,000,000 Hz", audioTestRawFile("hostile-1m.wav", wavAt(1000000)),
       "a WAV file at 1,000,000 Hz: rates 1,000\u2013768,000 Hz play"},
      {"an Ogg Vorbis file at 1 Hz", audioTestRawFile("hostile-1hz.ogg", audioTestWithRate(link, 1)),
       "an Ogg Vorbis file at 1 Hz: rates 1,000\u2013768,000 Hz play"},
      {"a rate of 2^31 Hz", audioTestRawFile("hostile-2g.ogg", audioTestWithRate(link, 0x80000000u)),
       "an Ogg Vorbis file at 2,147,483,648 Hz: rates 1,000\u2013768,000 Hz play"},
      {"1001 chained streams", audioTestRawFile("hostile-chain.ogg", audioTestChain(link, 1001)),
       "an Ogg Vorbis file of more than 1,000 chained streams"},
      {"an Opus file whose last page says 2^62", NANI_OPUS_GRANULE_HUGE,
       "an Ogg Opus file of more than a week of sound"},
      {"the fuzzer's crash file", NANI_BROKEN_CHAINED, nullptr},
  };
}

std::string message(const Case& c) { return "\u201c" + c.music + "\u201d cannot be played: " + c.reason; }

void expectOutcome(const Case& c, const RunResult& run, const std::string& said, int status) {
  ASSERT_TRUE(run.exited()) << "ended by a signal: " << run.err;
  EXPECT_EQ(run.exitCode(), c.reason ? status : 0) << run.err;
  if (c.reason) {
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    // One problem, told once.
    EXPECT_EQ(run.err.find("cannot be played"), run.err.rfind("cannot be played")) << run.err;
  } else
    EXPECT_EQ(run.err.find("cannot be played"), std::string::npos) << run.err;
}

TEST(MusicProblems, TrackCheckNamesTheFileAndStops) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const RunResult run = runCapture({NANI_TRACK_CHECK, c.music, "--seconds", "3"});
    expectOutcome(c, run, c.reason ? "nani-track-check: " + message(c) + "\n" : "", 1);
  }
}

TEST(MusicProblems, CaptureNamesTheFileAndStops) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const RunResult run =
        runCapture({NANI_CAPTURE_TOOL, "--music", c.music, "--fps", "10", "--seconds", "3", "--raw", "/dev/null"});
    expectOutcome(c, run, c.reason ? "nani-capture: " + message(c) + "\n" : "", 1);
  }
}

#ifdef NANI_SHOW
// The show on a display that is not there (no server at :64999): the chooser
// cannot open and neither can the console, so the run is the music's open
// and the way out (status 0).
TEST(MusicProblems, TheShowNamesTheFileAndRunsSilent) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const RunResult run = runCapture({NANI_SHOW, c.music}, {"DISPLAY=:64999", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11",
                                                            "SDL_AUDIODRIVER=dummy", "NANI_STATS="});
    expectOutcome(c, run, c.reason ? "nani: " + message(c) + "; the show will run silent\n" : "", 0);
  }
}
#endif

}  // namespace
