// Every format the decoder takes, on the table of tracks in format_tracks.txt
// (made with ffmpeg by make_format_tracks.sh at build time): each opens at its
// rate and length, plays the same audio as ffmpeg's own decoding of the file,
// loops without a gap and seeks to the same samples as reading through. Cut
// and damaged copies of each are refused or end cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "audio_decoder.h"
#include "audio_spectrum.h"
#include "test_tracks.h"

namespace {

struct Track {
  std::string name, format;
  int rate = 0, channels = 0;
};
void PrintTo(const Track& t, std::ostream* out) { *out << t.name; }

// What the tests expect of each format: its name, whether the decoding is
// exact (so equal to ffmpeg's to the bit), and for a lossy one the largest
// difference from ffmpeg's decoding of a sample, and of a spectrum value
// (a full-scale sine reads 0.5 there); then the largest difference between a
// sample read just after a seek and the same sample read through. MP3 differs
// there in the last bit of a few samples (its synthesis filter is started
// anew, a frame early); Opus more: its decoder starts anew at a seek, 80 ms early, and its
// prediction of each band's energy takes a few hundred ms more to settle
// (the sines here, at 0.5 and 0.4, differ by 0.057 at most at once, by less
// than 0.004 after 100 ms).
struct Format {
  const char* key;
  const char* name;
  bool exact;
  double sampleTolerance, spectrumTolerance, seekTolerance;
  // A pass after the loop's seek to the start against the first pass: exact,
  // but for MP3 in the browser build, whose portable decoder comes back from
  // a seek a last bit apart.
  double loopTolerance;
};
const Format formats[] = {
    {"vorbis", "Ogg Vorbis", false, 1e-3, 1e-3, 0, 0},
    {"opus", "Ogg Opus", false, 0.05, 5e-3, 0.07, 0},
    {"flac", "FLAC", true, 0, 0, 0, 0},
    {"mp3", "MP3", false, 1e-3, 1e-3, 1e-6, 1e-6},
    {"wav", "WAV", true, 0, 0, 0, 0},
};

const Format& formatOf(const Track& t) {
  for (const Format& f : formats)
    if (t.format == f.key) return f;
  ADD_FAILURE() << "unknown format " << t.format;
  return formats[0];
}

std::vector<Track> readTable() {
  std::vector<Track> tracks;
  std::ifstream in(NANI_FORMAT_TABLE);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.size() < 6) continue;
    tracks.push_back({w[0], w[1], std::stoi(w[w.size() - 2]), std::stoi(w[w.size() - 1])});
  }
  return tracks;
}

std::string trackPath(const Track& t) { return std::string(NANI_FORMAT_TRACKS) + "/" + t.name + ".track"; }

// ffmpeg's decoding as stereo: a mono track's one channel on both sides.
std::vector<float> reference(const Track& t) {
  const std::string bytes = audioTestReadFile(std::string(NANI_FORMAT_TRACKS) + "/" + t.name + ".ref");
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  if (t.channels == 2) return samples;
  std::vector<float> stereo(2 * samples.size());
  for (size_t i = 0; i < samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = samples[i];
  return stereo;
}

// Reads in blocks of `block` frames until `total` frames or the end.
std::vector<float> readFrames(AudioDecoder* d, int64_t total, int block, bool loop) {
  std::vector<float> out(size_t(2 * total));
  int64_t done = 0;
  while (done < total) {
    const int want = int(std::min<int64_t>(block, total - done));
    const int got = audioDecoderRead(d, out.data() + 2 * done, want, loop);
    if (got == 0) break;
    done += got;
  }
  out.resize(size_t(2 * done));
  return out;
}

// The spectrum of one channel over audioFftSize frames from `from`.
std::vector<float> spectrumOf(const std::vector<float>& stereo, int64_t from, int channel) {
  std::vector<float> mono(audioFftSize), out(audioSpectrumBins);
  for (int i = 0; i < audioFftSize; ++i) mono[i] = stereo[size_t(2 * (from + i) + channel)];
  AudioSpectrum* s = audioSpectrumCreate();
  audioSpectrumCompute(s, mono.data(), out.data());
  audioSpectrumDestroy(s);
  return out;
}

class FormatTrack : public testing::TestWithParam<Track> {
 protected:
  void SetUp() override {
    d = audioDecoderOpen(trackPath(GetParam()).c_str());
    ASSERT_NE(d, nullptr) << trackPath(GetParam());
  }
  void TearDown() override { audioDecoderClose(d); }
  AudioDecoder* d = nullptr;
};

TEST_P(FormatTrack, OpensAtItsRateWithItsLength) {
  const Track& t = GetParam();
  const Format& f = formatOf(t);
  EXPECT_STREQ(audioDecoderFormat(d), f.name);
  // Opus always decodes at 48 kHz, whatever rate the file was made from.
  const int rate = t.format == "opus" ? 48000 : t.rate;
  EXPECT_EQ(audioDecoderRate(d), rate);
  EXPECT_EQ(audioDecoderLength(d), rate * 3 / 2);
  EXPECT_EQ(int64_t(reference(t).size() / 2), audioDecoderLength(d));
}

TEST_P(FormatTrack, PlaysWhatAnotherDecoderHears) {
  const Track& t = GetParam();
  const Format& f = formatOf(t);
  const int64_t length = audioDecoderLength(d);
  const std::vector<float> all = readFrames(d, length + 5000, 1000, false);
  ASSERT_EQ(int64_t(all.size() / 2), length);
  float buf[2 * 64];
  EXPECT_EQ(audioDecoderRead(d, buf, 64, false), 0);
  const std::vector<float> ref = reference(t);
  ASSERT_EQ(ref.size(), all.size());
  if (f.exact) {
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], ref[i]) << i;
  } else {
    double worst = 0;
    for (size_t i = 0; i < all.size(); ++i) worst = std::max(worst, std::abs(double(all[i]) - ref[i]));
    EXPECT_LE(worst, f.sampleTolerance);
    RecordProperty("largest_sample_difference", std::to_string(worst));
  }
  // The spectrum the show draws from, on both sides of the step in loudness,
  // in each channel: the same within the tolerance, and the left's peak where
  // its 440 Hz sine puts it, at the level the step gives it.
  const int rate = audioDecoderRate(d);
  for (const double seconds : {0.3, 1.1}) {
    for (int channel = 0; channel < 2; ++channel) {
      SCOPED_TRACE(testing::Message() << seconds << " s, channel " << channel);
      const int64_t from = int64_t(seconds * rate);
      const std::vector<float> got = spectrumOf(all, from, channel), want = spectrumOf(ref, from, channel);
      double worst = 0;
      for (int k = 0; k < audioSpectrumBins; ++k) worst = std::max(worst, std::abs(double(got[k]) - want[k]));
      EXPECT_LE(worst, f.spectrumTolerance);
      if (channel == 0) {
        const int peak = int(std::max_element(got.begin(), got.end()) - got.begin());
        EXPECT_NEAR(peak, 440.0 * audioFftSize / rate, 1.0);
      }
    }
  }
}

TEST_P(FormatTrack, LoopsWithoutAGap) {
  const int64_t length = audioDecoderLength(d);
  const std::vector<float> once = readFrames(d, length, 4096, false);
  ASSERT_EQ(int64_t(once.size() / 2), length);
  ASSERT_TRUE(audioDecoderSeek(d, 0));
  // 2.5 passes in blocks that straddle the seam: every block comes back full,
  // and every pass is the first one again (to the bit, see loopTolerance):
  // each starts the decoding anew from the start, as the first did.
  const int64_t total = length * 5 / 2;
  std::vector<float> looped(size_t(2 * total));
  for (int64_t done = 0; done < total;) {
    const int want = int(std::min<int64_t>(3001, total - done));
    ASSERT_EQ(audioDecoderRead(d, looped.data() + 2 * done, want, true), want);
    done += want;
  }
  const double tolerance = formatOf(GetParam()).loopTolerance;
  for (size_t i = 0; i < looped.size(); ++i)
    ASSERT_LE(std::fabs(double(looped[i]) - double(once[i % once.size()])), tolerance) << i;
  EXPECT_EQ(audioDecoderTell(d), total - 2 * length);
}

TEST_P(FormatTrack, SeeksToTheSameSamplesAsReadingThrough) {
  const Format& f = formatOf(GetParam());
  const int64_t length = audioDecoderLength(d);
  const std::vector<float> once = readFrames(d, length, 4096, false);
  ASSERT_EQ(int64_t(once.size() / 2), length);
  for (const int64_t at : {length / 3, int64_t{0}, length - 100, int64_t{1}, length / 2 + 7}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(audioDecoderSeek(d, at));
    EXPECT_EQ(audioDecoderTell(d), at);
    float buf[2 * 100];
    ASSERT_EQ(audioDecoderRead(d, buf, 100, false), 100);
    EXPECT_EQ(audioDecoderTell(d), at + 100);
    double worst = 0;
    for (int i = 0; i < 200; ++i) worst = std::max(worst, std::abs(double(buf[i]) - once[size_t(2 * at + i)]));
    EXPECT_LE(worst, f.seekTolerance);
  }
  // The very end is a place too: nothing more comes without the loop.
  ASSERT_TRUE(audioDecoderSeek(d, length));
  float buf[2 * 16];
  EXPECT_EQ(audioDecoderRead(d, buf, 16, false), 0);
  EXPECT_FALSE(audioDecoderSeek(d, length + 1));
  EXPECT_FALSE(audioDecoderSeek(d, -1));
}

std::string nameOf(const testing::TestParamInfo<Track>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Tracks, FormatTrack, testing::ValuesIn(readTable()), nameOf);

// Cut and damaged copies of every track: each is refused with the reason, or
// opens and then plays no more than its length, ends, and loops in full
// blocks or not at all. Never a crash, a hang or a read past the buffer (the
// sanitizer build runs this too).
TEST(FormatDamage, CutAndDamagedFilesAreRefusedOrEndCleanly) {
  for (const Track& t : readTable()) {
    SCOPED_TRACE(t.name);
    const std::string bytes = audioTestReadFile(trackPath(t));
    ASSERT_GT(bytes.size(), 4000u);
    std::string flipped = bytes;
    for (size_t i = 300; i < flipped.size(); i += 97) flipped[i] = char(flipped[i] ^ 0x5A);
    std::string junkAfterHeaders = bytes.substr(0, 200);
    junkAfterHeaders.append(bytes.size() - 200, '\x55');
    struct Case {
      const char* what;
      std::string bytes;
      // Whether the copy must be refused, and why; otherwise whether it must
      // open, or may go either way.
      AudioProblem refusal;
      bool mustOpen;
    };
    const Case cases[] = {
        {"cut inside the headers", bytes.substr(0, 40), AudioProblem::damaged, false},
        {"cut three quarters in", bytes.substr(0, bytes.size() * 3 / 4), AudioProblem::none, true},
        {"cut one byte short", bytes.substr(0, bytes.size() - 1), AudioProblem::none, true},
        {"bytes flipped all through", flipped, AudioProblem::none, false},
        {"junk after the headers", junkAfterHeaders, AudioProblem::none, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string path = audioTestRawFile(t.name + ".damaged", c.bytes);
      AudioFailure why;
      AudioDecoder* d = audioDecoderOpen(path.c_str(), &why);
      if (c.refusal != AudioProblem::none) {
        EXPECT_EQ(d, nullptr);
        EXPECT_EQ(why.problem, c.refusal);
      } else if (c.mustOpen) {
        EXPECT_NE(d, nullptr);
      }
      if (d) {
        EXPECT_EQ(why.problem, AudioProblem::none);
        const int64_t length = audioDecoderLength(d);
        EXPECT_GT(length, 0);
        std::vector<float> buf(2 * 4096);
        int64_t total = 0;
        for (int got, reads = 0; reads < 1000 && (got = audioDecoderRead(d, buf.data(), 4096, false)) > 0; ++reads) {
          ASSERT_LE(got, 4096);
          total += got;
        }
        EXPECT_LE(total, length);
        if (c.mustOpen) {
          EXPECT_GE(total, length / 4) << "a cut file plays what is left";
        }
        for (int i = 0; i < 5; ++i) {
          const int got = audioDecoderRead(d, buf.data(), 4096, true);
          EXPECT_TRUE(got == 4096 || got == 0) << got;
        }
        for (const float v : buf) ASSERT_TRUE(std::isfinite(v));
      }
      audioDecoderClose(d);
      std::remove(path.c_str());
    }
  }
}

// The reason a file is refused, for every kind of refusal.
TEST(FormatDamage, RefusalsSayWhy) {
  const std::string dir = audioTestPath("folder");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string noise(5000, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3);
  // An ID3 tag in front of something that is no music.
  std::string tagged = "ID3\x03" + std::string(2, '\0') + std::string("\0\0\0\x0A", 4) + std::string(10, ' ');
  tagged += std::string(3000, 'x');
  const struct {
    const char* what;
    std::string path;
    AudioProblem why;
  } cases[] = {
      {"missing", audioTestPath("missing.flac"), AudioProblem::missing},
      {"a folder", dir, AudioProblem::folder},
      {"empty", audioTestRawFile("empty.mp3", ""), AudioProblem::empty},
      {"text", audioTestRawFile("text.wav", std::string(5000, 'x')), AudioProblem::unknownFormat},
      {"noise", audioTestRawFile("noise.opus", noise), AudioProblem::unknownFormat},
      {"a tag before no music", audioTestRawFile("tagged.mp3", tagged), AudioProblem::unknownFormat},
      {"a RIFF file that is no WAV", audioTestRawFile("riff.wav", "RIFF\x10\0\0\0AVI LIST" + std::string(4000, '\0')),
       AudioProblem::unknownFormat},
      {"a WAV of a compressed format",
       audioTestRawFile(
           "adpcm.wav",
           std::string(
               "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x02\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0data\0\x10\0\0", 44) +
               std::string(4096, '\0')),
       AudioProblem::damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AudioFailure why;
    EXPECT_EQ(audioDecoderOpen(c.path.c_str(), &why), nullptr);
    EXPECT_EQ(why.problem, c.why);
    std::remove(c.path.c_str());
  }
  rmdir(dir.c_str());
  AudioFailure why;
  EXPECT_EQ(audioDecoderOpen(nullptr, &why), nullptr);
  EXPECT_EQ(why.problem, AudioProblem::missing);
}

}  // namespace

namespace {

// The bytes of a FLAC file up to its first frame, and the frames.
std::pair<std::string, std::string> flacParts(const std::string& bytes) {
  size_t at = 4;
  for (bool last = false; !last && at + 4 <= bytes.size();) {
    last = (bytes[at] & 0x80) != 0;
    at += 4 + ((size_t(uint8_t(bytes[at + 1])) << 16) | (size_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]));
  }
  return {bytes.substr(0, at), bytes.substr(at)};
}

}  // namespace

// A FLAC file whose header leaves its sample count out (a recorded stream)
// has the length its frames say, found from the last of them: also with
// megabytes of other bytes after the frames or between the headers and them.
TEST(FlacLength, FoundFromTheFramesWhenTheHeaderLeavesItOut) {
  for (const Track& t : readTable()) {
    if (t.format != "flac") continue;
    SCOPED_TRACE(t.name);
    const std::string bytes = audioTestReadFile(trackPath(t));
    AudioDecoder* whole = audioDecoderOpen(trackPath(t).c_str());
    ASSERT_NE(whole, nullptr);
    const int64_t length = audioDecoderLength(whole);
    audioDecoderClose(whole);
    // STREAMINFO's 36-bit count: the low half of its byte 13 and bytes 14-17.
    std::string uncounted = bytes;
    uncounted[8 + 13] = char(uncounted[8 + 13] & 0xF0);
    for (int i = 14; i < 18; ++i) uncounted[8 + i] = 0;
    const auto [headers, frames] = flacParts(uncounted);
    ASSERT_GT(frames.size(), 1000u);
    const std::string zeros(size_t(3) << 20, '\0');
    const struct {
      const char* what;
      std::string bytes;
    } cases[] = {
        {"as it is", uncounted},
        {"3 MB of zeros after the frames", uncounted + zeros},
        {"3 MB of zeros before the frames", headers + zeros + frames},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const std::string path = audioTestRawFile(t.name + ".uncounted", c.bytes);
      AudioDecoder* d = audioDecoderOpen(path.c_str());
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(audioDecoderLength(d), length);
      // Opened ready to play from the start.
      std::vector<float> buf(2 * 4096);
      EXPECT_EQ(audioDecoderRead(d, buf.data(), 4096, false), 4096);
      EXPECT_EQ(audioDecoderTell(d), 4096);
      audioDecoderClose(d);
      std::remove(path.c_str());
    }
  }
}
