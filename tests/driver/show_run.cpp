/*
 * Runs WinMain on the recording platform and, through the onUnlock hook, keeps a hash of each
 * frame's pixels and the random state after it. rendersMatch then replays LineWeb from the same
 * start with the expected low, high and mode of each frame and compares frame by frame; for
 * decisive frames it also swaps in every other behaviour and fails if the replay still matches, so
 * the mode is proven to show. runShow must come before framesDrawn and rendersMatch, which read
 * what it captured; the other helpers fill script arrays up to their capacity and search the log.
 */
#include "show_run.h"

#include <cstring>

#include "driver.h"
#include "effect/line_web.h"
#include "effect/random.h"

namespace {

constexpr int maxFrames = 4096;

struct FrameSeen {
  uint64_t pixelHash;
  uint32_t randomState;
};

FrameSeen seen[maxFrames];
int seenCount;

uint64_t hashPixels(const uint32_t* pixels, size_t count) {
  // FNV-1a's 64-bit offset basis and prime, applied to one 32-bit pixel per step rather than one
  // byte.
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < count; ++i) h = (h ^ pixels[i]) * 0x100000001b3u;
  return h;
}

void observe(const uint32_t* pixels, int width, int height, int frame) {
  // Only the next expected frame number is kept, so the record stays contiguous from frame 0 and
  // stops at maxFrames.
  if (frame != seenCount || frame >= maxFrames) return;
  seen[seenCount++] = {hashPixels(pixels, static_cast<size_t>(width) * height), randomState()};
}

// Modes below 0 or above 2 draw alike, so -1 and 3 both map to behaviour 3 and are never swapped
// for each other.
int behaviourOf(int32_t mode) { return mode >= 0 && mode <= 2 ? mode : 3; }

// First frame where a replay of frames differs from the last run, or -1.
int firstMismatch(const std::vector<FrameInput>& frames) {
  // Static so the large buffer is not reallocated each replay; every call resets pixels, random
  // state and the web so a replay starts like a fresh run.
  static LineWeb web;
  static std::vector<uint32_t> pixels(1024 * 768);
  static float spectrum[1024];
  std::fill(pixels.begin(), pixels.end(), 0);
  setRandomState(randomStartState);
  web.init(1024, 768);
  const int n = static_cast<int>(frames.size());
  for (int f = 0; f < n; ++f) {
    if (f >= seenCount) return f;
    spectrum[12] = frames[f].low;
    spectrum[500] = frames[f].high;
    web.render(pixels.data(), spectrum, 0, frames[f].mode);
    if (hashPixels(pixels.data(), pixels.size()) != seen[f].pixelHash || randomState() != seen[f].randomState) return f;
  }
  // A run that drew more frames than the replay fails at the first frame not replayed.
  return n < seenCount ? n : -1;
}

}  // namespace

ShowRun runShow(RecordScript script) {
  // A hook set by the caller replaces observe, leaving framesDrawn at 0.
  if (!script.onUnlock) script.onUnlock = observe;
  seenCount = 0;
  recordStart(script);
  setRandomState(randomStartState);
  // Cleared so nothing from an earlier run is left in the spectrum buffer.
  memset(spectrumFrame, 0, sizeof spectrumFrame);
  ShowRun run;
  run.status = WinMain(reinterpret_cast<HINSTANCE>(0x400000), nullptr, nullptr, 0);
  EXPECT_FALSE(recordLogOverflowed());
  run.log = lines(recordLog());
  return run;
}

int framesDrawn() { return seenCount; }

testing::AssertionResult rendersMatch(const std::vector<FrameInput>& frames, const std::vector<int>& decisive) {
  if (seenCount != static_cast<int>(frames.size()))
    return testing::AssertionFailure() << "the run drew " << seenCount << " frames, expected " << frames.size();
  const int bad = firstMismatch(frames);
  if (bad >= 0) return testing::AssertionFailure() << "frame " << bad << " differs from the replay";
  for (int f : decisive) {
    for (int32_t other = 0; other <= 3; ++other) {
      if (behaviourOf(other) == behaviourOf(frames[f].mode)) continue;
      std::vector<FrameInput> swapped = frames;
      swapped[f].mode = other;
      if (firstMismatch(swapped) < 0)
        return testing::AssertionFailure()
               << "frame " << f << " cannot tell mode " << frames[f].mode << " from " << other;
    }
  }
  return testing::AssertionSuccess();
}

void addKey(RecordScript& s, int frame, int code, bool atFrameStart) {
  if (s.keyCount < recordMaxKeys) s.keys[s.keyCount++] = {frame, code, atFrameStart};
}

void setClock(RecordScript& s, std::initializer_list<DWORD> clock) {
  s.clockCount = 0;
  for (DWORD c : clock)
    if (s.clockCount < recordMaxClock) s.clock[s.clockCount++] = c;
}

void setSpectra(RecordScript& s, std::initializer_list<RecordSpectrum> spectra) {
  s.spectrumCount = 0;
  for (const RecordSpectrum& v : spectra)
    if (s.spectrumCount < recordMaxSpectra) s.spectra[s.spectrumCount++] = v;
}

void setCommands(RecordScript& s, std::initializer_list<int> commands) {
  s.commandCount = 0;
  for (int c : commands)
    if (s.commandCount < recordMaxCommands) s.commands[s.commandCount++] = c;
}

std::vector<std::string> logAfter(const ShowRun& run, const std::string& from) {
  for (size_t i = 0; i < run.log.size(); ++i)
    if (run.log[i] == from) return std::vector<std::string>(run.log.begin() + i + 1, run.log.end());
  ADD_FAILURE() << "no log line " << from;
  return {};
}

int countLines(const ShowRun& run, const std::string& prefix) {
  int n = 0;
  for (const std::string& line : run.log) n += line.rfind(prefix, 0) == 0;
  return n;
}

// A trailing newline adds no empty line, but an empty line between two newlines is kept; empty
// text gives no lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
