/*
 * Helpers for the capture tests: per-test temporary folders removed after each test by a gtest
 * listener, a Vorbis test track with a bass tone and a high tone, loaders that decode a track
 * whole, a spectrum computed straight from loaded samples, a Replay that draws show frames with
 * its own random state, and file, PNG and child-process utilities. captureTestTrack writes what
 * captureLoadTrack or captureLoadTrackConverted read into a TrackSamples, which captureSpectrumAt
 * windows frame by frame for Replay::frame. runCapture waits for its child and returns what it
 * printed, while captureStart returns at once and leaves waitpid to the caller.
 */
#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>
#include <algorithm>

#include "audio_decoder.h"
#include "audio_source.h"
#include "audio_format.h"
#include "audio_history.h"
#include "audio_spectrum.h"
#include "effect/random.h"
#include "vorbis_writer.h"

extern char** environ;

namespace {

// Removes the folders made by captureTestDir as each test ends, so that a
// run leaves no frames or videos behind in the temp folder.
class RemoveTestDirs : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const std::string& dir : dirs) std::filesystem::remove_all(dir);
    dirs.clear();
  }
  std::vector<std::string> dirs;
};

RemoveTestDirs* removeTestDirs() {
  // Appended once, on the first captureTestDir call; gtest's listener list deletes it, so nothing
  // here does.
  static RemoveTestDirs* listener = [] {
    RemoveTestDirs* l = new RemoveTestDirs;
    ::testing::UnitTest::GetInstance()->listeners().Append(l);  // gtest owns it
    return l;
  }();
  return listener;
}

}  // namespace

std::string captureTestDir(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id and the test's name keep folders of parallel test processes and of different
  // tests apart; outside a test the name part is left out.
  std::string dir = ::testing::TempDir() + "nani_capture_" + std::to_string(getpid()) + "_" +
                    (info ? std::string(info->name()) + "_" : "") + name;
  // Clears what an earlier run with the same name may have left.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  removeTestDirs()->dirs.push_back(dir);
  return dir;
}

bool captureTestTrack(const std::string& path, int seconds, int rate) {
  const double pi = 3.14159265358979323846;
  // The tones sit on the show's bins, whatever the file's own rate.
  const double bassHz = 12 * 44100 / 2048.0;
  const double highHz = 500 * 44100 / 2048.0;
  VorbisWriter* writer = vorbisWriterOpen(path.c_str(), rate, 2, 0.6f, 77);
  if (!writer) return false;
  std::vector<float> block;
  const int frames = seconds * rate;
  bool ok = true;
  // Written in blocks of at most 4096 interleaved stereo frames; the last block takes what is
  // left.
  for (int start = 0; start < frames; start += 4096) {
    const int n = std::min(4096, frames - start);
    block.assign(size_t(n) * 2, 0.0f);
    for (int i = 0; i < n; ++i) {
      const double t = double(start + i) / rate;
      const double inLoop = std::fmod(t, 4.0);
      // A raised cosine at 2 Hz: 0 at t = 0, 1 at 0.25 s and 0 again at 0.5 s, so the bass swells
      // four times a second.
      const double swell = 0.5 - 0.5 * std::cos(2 * pi * 2.0 * t);
      double left = 0.45 * swell * std::sin(2 * pi * bassHz * t);
      double right = left;
      // The high tone sounds from 0.5 s to 3.5 s of every 4 s, silent for one second in each loop,
      // and louder on the left.
      if (inLoop >= 0.5 && inLoop < 3.5) {
        left += 0.2 * std::sin(2 * pi * highHz * t);
        right += 0.1 * std::sin(2 * pi * highHz * t);
      }
      block[size_t(i) * 2] = float(left);
      block[size_t(i) * 2 + 1] = float(right);
    }
    // Writing goes on after a failed block, but the failure is kept, and the writer is always
    // closed.
    ok = vorbisWriterWrite(writer, block.data(), n) && ok;
  }
  return vorbisWriterClose(writer) && ok;
}

bool captureLoadTrack(const std::string& path, TrackSamples* track) {
  AudioDecoder* decoder = audioDecoderOpen(path.c_str());
  if (!decoder) return false;
  track->rate = audioDecoderRate(decoder);
  track->length = audioDecoderLength(decoder);
  track->stereo.assign(size_t(track->length) * 2, 0.0f);
  int64_t done = 0;
  // Stops early when the decoder returns nothing, and the result is then false, since fewer frames
  // than its length were read.
  while (done < track->length) {
    const int want = int(std::min<int64_t>(65536, track->length - done));
    const int got = audioDecoderRead(decoder, track->stereo.data() + 2 * done, want, false);
    if (got <= 0) break;
    done += got;
  }
  audioDecoderClose(decoder);
  return done == track->length;
}

bool captureLoadTrackConverted(const std::string& path, int rate, TrackSamples* track) {
  AudioSource* source = audioSourceOpen(path.c_str(), rate);
  if (!source) return false;
  track->rate = rate;
  // The length in frames at `rate`, after conversion, not at the file's own rate.
  track->length = audioSourceLength(source);
  track->stereo.assign(size_t(track->length) * 2, 0.0f);
  int64_t done = 0;
  while (done < track->length) {
    const int want = int(std::min<int64_t>(65536, track->length - done));
    const int got = audioSourceRead(source, track->stereo.data() + 2 * done, want, false);
    if (got <= 0) break;
    done += got;
  }
  audioSourceClose(source);
  return done == track->length;
}

void captureSpectrumAt(const TrackSamples& track, int64_t frame, int fps, float* spectrum) {
  static AudioSpectrum* analysis = audioSpectrumCreate();
  // The sample position of the frame's time. At 60 fps and 44100, frame 1 gives now = 735, and the
  // window takes the audioFftSize frames just before it.
  const int64_t now = frame * track.rate / fps;
  std::vector<float> window(2 * audioFftSize, 0.0f);
  for (int i = 0; i < audioFftSize; ++i) {
    const int64_t at = now - audioFftSize + i;
    // Positions before the track's start stay silent; those past its end wrap, so the track loops.
    if (at < 0) continue;
    const int64_t inTrack = at % track.length;
    window[2 * i] = track.stereo[2 * inTrack];
    window[2 * i + 1] = track.stereo[2 * inTrack + 1];
  }
  AudioHistory history;
  // Cleared on each call, so no frame's spectrum depends on one computed earlier.
  audioHistoryClear(&history);
  audioHistoryPushStereo(&history, window.data(), audioFftSize);
  float mono[audioFftSize];
  audioHistoryUnroll(&history, mono);
  audioSpectrumCompute(analysis, mono, spectrum);
}

Replay::Replay() : web(new LineWeb()), pixels(size_t(showWidth) * showHeight, 0) {
  // The global random state is saved and put back, so the draw starts from randomStartState as in
  // a fresh process, and the caller's random sequence goes on undisturbed.
  const uint32_t outer = ::randomState();
  setRandomState(randomStartState);
  web->init(showWidth, showHeight);
  randomState = ::randomState();
  setRandomState(outer);
}

const uint32_t* Replay::frame(const float* spectrum, int32_t elapsedMs) {
  const uint32_t outer = ::randomState();
  // Swapped in and out around each render, so the replay's own sequence and the driver's never
  // draw from each other.
  setRandomState(randomState);
  web->render(pixels.data(), spectrum, elapsedMs, mode);
  randomState = ::randomState();
  setRandomState(outer);
  // The driver's automatic advance: strictly after 77 s, strictly above the level.
  if (elapsedMs > 77000 && double(spectrum[500]) > 0.0001) {
    ++mode;
    ++advances;
    // frames is counted before its increment, so this is the index of the show frame at which the
    // first advance happened.
    if (firstAdvance < 0) firstAdvance = frames;
  }
  if (mode > 2) mode = 0;
  ++frames;
  return pixels.data();
}

bool captureReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set after begin_read, so libpng converts whatever the file holds into BGRA.
  image.format = PNG_FORMAT_BGRA;
  pixels->assign(size_t(image.width) * image.height, 0);
  // A row stride of 0 asks for tightly packed rows, width pixels each.
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // BGRA bytes are the word 0xAARRGGBB; the show's pixels have no alpha.
  for (uint32_t& p : *pixels) p &= 0x00FFFFFF;
  *width = int(image.width);
  *height = int(image.height);
  return true;
}

std::string captureReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A path that cannot be opened gives an empty string rather than an error.
  s << in.rdbuf();
  return s.str();
}

bool captureWriteFile(const std::string& path, const std::string& text, bool executable) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The stream is checked after writing and closed at the end of the scope, before chmod runs.
    if (!out) return false;
  }
  return !executable || chmod(path.c_str(), 0755) == 0;
}

std::vector<std::string> captureListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    // "." and ".." are left out; a folder that cannot be opened gives an empty list.
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  closedir(d);
  // Sorted, so tests can compare a listing with a fixed vector.
  std::sort(names.begin(), names.end());
  return names;
}

bool RunResult::exited() const { return status >= 0 && WIFEXITED(status); }
// -1 when no child was waited on (status stays -1) or when it was ended by a signal.
int RunResult::exitCode() const { return exited() ? WEXITSTATUS(status) : -1; }

namespace {

struct ChildArgs {
  std::vector<std::string> environment, argCopy;
  // The pointers in envp and args point into the strings above, and are taken only once those
  // vectors are complete, so no growth can move them.
  std::vector<char*> envp, args;
};

void prepare(ChildArgs* c, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& add : env)
      replaced = replaced || entry.substr(0, entry.find('=') + 1) == add.substr(0, add.find('=') + 1);
    if (!replaced) c->environment.push_back(entry);
  }
  for (const std::string& add : env) c->environment.push_back(add);
  for (std::string& e : c->environment) c->envp.push_back(e.data());
  c->envp.push_back(nullptr);
  c->argCopy = argv;
  for (std::string& a : c->argCopy) c->args.push_back(a.data());
  c->args.push_back(nullptr);
}

std::string readAll(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor and moved the shared offset, so reading
  // starts from the beginning again.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

int unnamedFile() {
  char name[] = "/tmp/nani-capture-test-XXXXXX";
  const int fd = mkstemp(name);
  // Unlinked at once, so the file goes away when the last descriptor closes, and the child's
  // output leaves nothing behind in /tmp.
  if (fd >= 0) unlink(name);
  return fd;
}

}  // namespace

RunResult runCapture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd) {
  RunResult result;
  // Output goes to files rather than pipes, so a child that prints much can never block on a full
  // pipe while the parent waits.
  const int outFd = unnamedFile();
  const int errFd = unnamedFile();
  if (outFd < 0 || errFd < 0) return result;
  ChildArgs c;
  // Every allocation is done before fork, so the child only calls dup2, open, chdir, execve and
  // _exit.
  prepare(&c, argv, env);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, 1);
    dup2(errFd, 2);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    // 126 and 127 follow the shells' statuses for a command that could not be started or was not
    // found.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    execve(c.args[0], c.args.data(), c.envp.data());
    _exit(127);
  }
  int status = -1;
  // If fork failed, status stays -1 and exitCode gives -1.
  if (pid > 0) waitpid(pid, &status, 0);
  result.status = status;
  result.out = readAll(outFd);
  result.err = readAll(errFd);
  close(outFd);
  close(errFd);
  return result;
}

int captureStart(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& errPath) {
  ChildArgs c;
  prepare(&c, argv, env);
  const pid_t pid = fork();
  if (pid == 0) {
    // Standard error goes to a file the test reads after waitpid; standard output is discarded.
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execve(c.args[0], c.args.data(), c.envp.data());
    _exit(127);
  }
  return pid;
}
