// The demo track maker: its command line, its care with files, the same bytes
// on every run, and music that carries what the show listens for.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "audio_decoder.h"
#include "audio_history.h"
#include "audio_spectrum.h"
#include "test_tracks.h"
#include "track_synth.h"

namespace {

struct ToolRun {
  int status;
  std::string errors;
};

// args and prefix are shell text; standard error of the whole command is kept.
ToolRun makeTrack(const std::string& args, const std::string& prefix = "") {
  const std::string errors = audioTestPath("make_track.err");
  const std::string command = "{ " + prefix + std::string(NANI_MAKE_TRACK) + " " + args + "; } 2>" + errors;
  const int raw = std::system(command.c_str());
  ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, audioTestReadFile(errors)};
  std::remove(errors.c_str());
  return run;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(MakeTrack, BadArgumentsAreNamedAndNothingIsWritten) {
  const std::string out = audioTestPath("args.ogg");
  struct Case {
    std::string args, named;
  };
  const Case cases[] = {
      {"", "no output file"},
      {out + " --seconds", "--seconds needs a value"},
      {out + " --seconds 0", "--seconds '0'"},
      {out + " --seconds 12x", "--seconds '12x'"},
      {out + " --seconds 99999", "--seconds '99999'"},
      {out + " --loud", "unknown option '--loud'"},
      {out + " " + out + "2", "more than one output file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = makeTrack(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find(c.named), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("usage:"), std::string::npos);
    EXPECT_FALSE(exists(out));
  }
}

// The file is Ogg Vorbis whatever its name: an ending that says another
// format is refused before anything is written; .ogg and .oga in any case,
// and no ending at all, are taken.
TEST(MakeTrack, NameEndingMustNotSayAnotherFormat) {
  struct Case {
    const char* name;
    bool taken;
  };
  const Case cases[] = {
      {"t.mp3", false},     {"t.wav", false}, {"t.flac", false}, {"t.opus", false},
      {"t.ogg.mp4", false}, {"t.OGG", true},  {"t.oga", true},   {"track", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = audioTestPath(c.name);
    const ToolRun run = makeTrack("--seconds 1 '" + out + "'");
    EXPECT_EQ(run.status, c.taken ? 0 : 2) << run.errors;
    EXPECT_EQ(exists(out), c.taken);
    if (!c.taken) {
      EXPECT_NE(run.errors.find("'" + out + "': the track is Ogg Vorbis, so its name must end in .ogg"),
                std::string::npos)
          << run.errors;
    }
    std::remove(out.c_str());
  }
}

TEST(MakeTrack, NeverOverwritesAndLeavesNothingHalfWritten) {
  const std::string taken = audioTestRawFile("taken.ogg", "mine");
  ToolRun run = makeTrack(taken + " --seconds 1");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("already exists"), std::string::npos) << run.errors;
  EXPECT_EQ(audioTestReadFile(taken), "mine");
  std::remove(taken.c_str());

  const std::string nowhere = audioTestPath("no_such_folder/track.ogg");
  run = makeTrack(nowhere + " --seconds 1");
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("cannot write '" + nowhere + "': No such file or directory"), std::string::npos)
      << run.errors;
}

// A folder of the test's own, so that leftovers can be seen.
std::string scratchFolder(const std::string& name) {
  const std::string dir = audioTestPath(name);
  std::system(("rm -rf '" + dir + "'").c_str());
  mkdir(dir.c_str(), 0777);
  return dir;
}

std::vector<std::string> listFolder(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whatever stands under the output's name stays as it was, and a failure
// names its reason and leaves no temporary file.
TEST(MakeTrack, UsersFilesStayIntact) {
  const bool root = geteuid() == 0;
  const std::string longName(255, 'a');
  struct Case {
    const char* name;
    std::string output;  // in the folder
    const char* make;    // what stands there first: "file", "fifo", "device" or ""
    std::string limit;   // ulimit -f, or ""
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"an older file", "taken.ogg", "file", "", 1,
       "cannot write '@/taken.ogg': it already exists; not overwriting it"},
      {"a FIFO", "pipe.ogg", "fifo", "", 1, "cannot write '@/pipe.ogg': it is a FIFO"},
      {"a device", "null.ogg", "device", "", 1, "cannot write '@/null.ogg': it is a character device"},
      {"a missing folder", "none/t.ogg", "", "", 1, "cannot write '@/none/t.ogg': No such file or directory"},
      {"a file-size limit", "small.ogg", "", "8", 1, "cannot write '@/small.ogg': File too large"},
      {"the longest name a folder takes", longName, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.make) == "device" && !root) {
      printf("skipped '%s': making a device node needs root\n", c.name);
      continue;
    }
    const std::string dir = scratchFolder("safety");
    const std::string out = dir + "/" + c.output;
    if (std::string(c.make) == "file") {
      ASSERT_TRUE(std::ofstream(out) << "mine");
    }
    if (std::string(c.make) == "fifo") {
      ASSERT_EQ(mkfifo(out.c_str(), 0666), 0);
    }
    if (std::string(c.make) == "device") {
      ASSERT_EQ(mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const std::vector<std::string> before = listFolder(dir);
    const ToolRun run = makeTrack("'" + out + "' --seconds 1", c.limit.empty() ? "" : "ulimit -f " + c.limit + "; ");
    EXPECT_EQ(run.status, c.status) << run.errors;
    std::string message = c.message;
    for (size_t at; (at = message.find('@')) != std::string::npos;) message.replace(at, 1, dir);
    if (message.empty()) {
      EXPECT_EQ(run.errors, "");
    } else {
      EXPECT_NE(run.errors.find("nani-make-track: " + message), std::string::npos) << run.errors;
    }
    if (c.status == 0) {
      AudioDecoder* d = audioDecoderOpen(out.c_str());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(audioDecoderLength(d), 44100);
      audioDecoderClose(d);
    } else {
      EXPECT_EQ(listFolder(dir), before);
    }
    if (std::string(c.make) == "file") {
      EXPECT_EQ(audioTestReadFile(out), "mine");
    }
    struct stat info;
    if (std::string(c.make) == "fifo") {
      EXPECT_TRUE(lstat(out.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
    if (std::string(c.make) == "device") {
      EXPECT_TRUE(lstat(out.c_str(), &info) == 0 && S_ISCHR(info.st_mode));
    }
  }
}

// Ctrl-C takes the temporary file away, so the next run just works; two runs
// to one name at once give one whole file and one clear refusal.
TEST(MakeTrack, InterruptedAndConcurrentRuns) {
  const std::string dir = scratchFolder("runs");
  const std::string out = dir + "/c.ogg";
  const pid_t pid = fork();
  if (pid == 0) {
    execl(NANI_MAKE_TRACK, NANI_MAKE_TRACK, out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  bool writing = false;
  for (int i = 0; i < 1000 && !writing; ++i) {
    usleep(10000);
    for (const std::string& name : listFolder(dir)) writing = writing || name.rfind(".nani-", 0) == 0;
  }
  EXPECT_TRUE(writing);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(listFolder(dir), std::vector<std::string>{});
  ASSERT_EQ(makeTrack("'" + out + "' --seconds 1").status, 0);
  const std::string reference = audioTestReadFile(out);
  std::remove(out.c_str());

  const ToolRun both = makeTrack("'" + out + "' --seconds 1 & " + NANI_MAKE_TRACK + " '" + out +
                                 "' --seconds 1; first=$?; wait $!; echo \"$first $?\" >&2");
  EXPECT_NE(both.errors.find("it already exists; not overwriting it"), std::string::npos) << both.errors;
  const bool oneWon = both.errors.find("0 1\n") != std::string::npos || both.errors.find("1 0\n") != std::string::npos;
  EXPECT_TRUE(oneWon) << both.errors;
  EXPECT_TRUE(audioTestReadFile(out) == reference);
  EXPECT_EQ(listFolder(dir), std::vector<std::string>{"c.ogg"});
}

TEST(MakeTrack, SameBytesEveryRunAndTheLengthAsked) {
  const std::string a = audioTestPath("run_a.ogg"), b = audioTestPath("run_b.ogg");
  ASSERT_EQ(makeTrack(a + " --seconds 3").status, 0);
  ASSERT_EQ(makeTrack("--seconds 3 " + b).status, 0);
  const std::string bytes = audioTestReadFile(a);
  EXPECT_GT(bytes.size(), 10000u);
  EXPECT_TRUE(bytes == audioTestReadFile(b));
  AudioDecoder* d = audioDecoderOpen(a.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(audioDecoderRate(d), 44100);
  EXPECT_EQ(audioDecoderLength(d), 3 * 44100);
  audioDecoderClose(d);
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// Spectra of the synthesised track from bar `bar` on, one per 735 frames
// (a 60 Hz picture), each over the last 2048 frames as the show sees them.
struct Spectra {
  std::vector<float> low, high;  // bins 12 and 500
};
Spectra analyse(int bar, int bars) {
  TrackSynth* synth = trackSynthCreate(int64_t(bar) * trackBarFrames);
  AudioSpectrum* spectrum = audioSpectrumCreate();
  AudioHistory history;
  audioHistoryClear(&history);
  std::vector<float> block(2 * 735), mono(2048), magnitudes(1024);
  Spectra out;
  for (int done = 0; done + 735 <= bars * trackBarFrames; done += 735) {
    trackSynthRender(synth, block.data(), 735);
    audioHistoryPushStereo(&history, block.data(), 735);
    audioHistoryUnroll(&history, mono.data());
    audioSpectrumCompute(spectrum, mono.data(), magnitudes.data());
    out.low.push_back(magnitudes[12]);
    out.high.push_back(magnitudes[500]);
  }
  audioSpectrumDestroy(spectrum);
  trackSynthDestroy(synth);
  return out;
}

float peak(const std::vector<float>& v) { return *std::max_element(v.begin(), v.end()); }

// What the show's fade test weighs: k = trunc(level * 120) is 0 below 1/120.
constexpr float fadeLevelQuiet = 1.0f / 120.0f;
float fadeLevel(const Spectra& s, size_t i) { return 2.0f * s.low[i] + 3.0f * s.high[i]; }

// Frames of `s` from `from` on (to its end when `to` is 0) on which the show
// could fade.
size_t loudFrames(const Spectra& s, size_t from = 0, size_t to = 0) {
  size_t n = 0;
  for (size_t i = from; i < (to ? to : s.low.size()); ++i) n += fadeLevel(s, i) >= fadeLevelQuiet;
  return n;
}

TEST(TrackSynth, TheOpeningReachesTheFadeLevelNowAndThenWithoutTheHighBand) {
  // The first 76.8 s, before the hats: the picture can fade in every
  // stretch of four bars (7.7 s), on a few frames each time, never on most;
  // the high band stays silent, so the movement stays the first one until
  // the hats come in, as the show steps it only on that band.
  const Spectra opening = analyse(0, trackFirstHatBar);
  const size_t perFourBars = size_t(4) * trackBarFrames / 735;
  for (size_t from = 0; from + perFourBars <= opening.low.size(); from += perFourBars) {
    SCOPED_TRACE(from);
    const size_t loud = loudFrames(opening, from, from + perFourBars);
    EXPECT_GE(loud, 2u);
    EXPECT_LT(loud, perFourBars / 20);
  }
  EXPECT_LT(peak(opening.high), 0.0001f);
  // The first fade can come within the first four seconds.
  EXPECT_GT(loudFrames(opening, 0, 4 * 60), 0u);
  static_assert(int64_t(trackFirstHatBar) * trackBarFrames < 77 * int64_t(trackRate));
}

TEST(TrackSynth, FromBar40BeatsPulseInBin12AndHatsFillBin500) {
  // Skip the first window, which still holds the empty start.
  const Spectra full = analyse(trackFirstHatBar, 2);
  const long hatFrames = std::count_if(full.high.begin() + 3, full.high.end(), [](float v) { return v > 0.0001f; });
  EXPECT_GT(hatFrames, long(full.high.size()) / 2);
  // Each beat reaches the fade level by a few units of k, and most of the
  // beat (hats included) stays under it so the picture can build up.
  size_t quiet = 0;
  for (size_t i = 0; i < full.low.size(); ++i) quiet += fadeLevel(full, i) < fadeLevelQuiet;
  EXPECT_GT(quiet, full.low.size() * 6 / 10);
  for (int beat = 1; beat < 8; ++beat) {
    SCOPED_TRACE(beat);
    const size_t hit = size_t(beat) * trackBeatFrames / 735;
    float top = 0;
    for (size_t i = hit; i < hit + 4; ++i) top = std::max(top, full.low[i]);
    EXPECT_GT(2.0f * top, 4 * fadeLevelQuiet);
    // 200 ms on the knock has died into the floor.
    EXPECT_LT(full.low[hit + 12], 0.02f * top);
  }
}

TEST(TrackSynth, LaterFullSectionBeatsLouderThanTheFirst) {
  // The show's threshold only rises, so later beats must reach above the
  // earlier ones for fades to keep coming as the form repeats.
  const Spectra first = analyse(trackFirstHatBar, 8), second = analyse(80, 8), last = analyse(104, 8);
  EXPECT_GT(peak(second.low), 1.3f * peak(first.low));
  EXPECT_GT(peak(last.low), 1.15f * peak(second.low));
  // The accented downbeats stand out from the plain beats around them.
  const Spectra two = analyse(trackFirstHatBar + 2, 2);
  const size_t beat = trackBeatFrames / 735;
  const float accent = *std::max_element(two.low.begin(), two.low.begin() + 4);
  const float plain = *std::max_element(two.low.begin() + beat, two.low.begin() + beat + 4);
  EXPECT_GT(accent, 1.3f * plain);
}

TEST(TrackSynth, BreaksHaveNoHatsAndOnlyTheOccasionalStrike) {
  for (int bar : {24, 64, 88}) {
    SCOPED_TRACE(bar);
    const Spectra pause = analyse(bar, 4);
    EXPECT_LT(peak(pause.high), 0.0001f);
    // Two strikes in four bars, each heard on a few frames; the rest quiet.
    const size_t loud = loudFrames(pause);
    EXPECT_GE(loud, 2u);
    EXPECT_LT(loud, 12u);
  }
}

// The whole show against the track as nani-track-check plays it: the
// picture fades in every half minute, never on most frames of one, keeps
// the first movement until the 77th second and changes movement after it.
TEST(MakeTrack, TheWholeShowFadesInEveryHalfMinute) {
  const std::string track = audioTestPath("whole_show.ogg");
  std::remove(track.c_str());
  ASSERT_EQ(makeTrack("'" + track + "'").status, 0);
  const std::string report = audioTestPath("whole_show.txt");
  // The show of its own track: 934 s (under another name the check plays a
  // track for its own length).
  const int raw = std::system((std::string(NANI_TRACK_CHECK) + " --seconds 934 '" + track + "' >" + report).c_str());
  std::remove(track.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  std::istringstream lines(audioTestReadFile(report));
  std::remove(report.c_str());
  std::string line;
  std::getline(lines, line);  // the column heads
  int windows = 0;
  bool changedMovement = false;
  while (std::getline(lines, line) && line.find("windows with fades") == std::string::npos) {
    SCOPED_TRACE(line);
    int from = 0, to = 0, fades = 0, mode = 0;
    double share = 0, brightness = 0, threshold = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), " %d-%d %d %lf %lf %lf %d", &from, &to, &fades, &share, &brightness, &threshold,
                          &mode),
              7);
    EXPECT_GT(fades, 0);
    EXPECT_LT(2 * fades, 60 * (to - from));
    if (to <= 77) {
      EXPECT_EQ(mode, 0);
    }
    changedMovement = changedMovement || mode != 0;
    ++windows;
  }
  EXPECT_EQ(windows, 32);
  EXPECT_TRUE(changedMovement);
  EXPECT_EQ(line, "windows with fades: 32 of 32; with a fade on most frames: 0");
}

}  // namespace

namespace {

float loudest(const std::vector<float>& stereo, size_t from, size_t to) {
  float m = 0;
  for (size_t i = from; i < to; ++i) m = std::max(m, std::abs(stereo[i]));
  return m;
}

TEST(TrackSynth, FormEndsAndStartsNearSilenceSoTheLoopDoesNotClick) {
  // The last two bars, then on across the seam into the first.
  TrackSynth* synth = trackSynthCreate(trackFormFrames - 2 * trackBarFrames);
  std::vector<float> stereo(size_t(2) * 3 * trackBarFrames);
  trackSynthRender(synth, stereo.data(), 3 * trackBarFrames);
  trackSynthDestroy(synth);
  const size_t seam = size_t(2) * 2 * trackBarFrames;
  EXPECT_GT(loudest(stereo, 0, seam), 0.1f);
  // Every part has closed its envelope at the end of the form and opens it
  // from zero at the top: near the seam all is quiet, and the step across
  // it is no bigger than a step elsewhere in that quiet.
  EXPECT_LT(loudest(stereo, seam - 128, seam + 128), 0.005f);
  for (int channel = 0; channel < 2; ++channel)
    EXPECT_LT(std::abs(stereo[seam + channel] - stereo[seam - 2 + channel]), 0.001f);
}

}  // namespace
