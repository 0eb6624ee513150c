// The streamed decoder: exact lengths, a seamless loop, seeking, and clean
// refusal of files it cannot play.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <vector>

#include "audio_decoder.h"
#include "audio_source.h"
#include "test_tracks.h"
#include "vorbis_writer.h"

namespace {

const int trackFrames = 22050;  // half a second at 44100 Hz

class AudioDecoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tone = new std::string(audioTestToneFile("tone.ogg", trackFrames, 441.0, 882.0, 0.5));
  }
  static void TearDownTestSuite() {
    std::remove(tone->c_str());
    delete tone;
  }
  void SetUp() override {
    ASSERT_FALSE(tone->empty());
    d = audioDecoderOpen(tone->c_str());
    ASSERT_NE(d, nullptr);
  }
  void TearDown() override { audioDecoderClose(d); }

  // Reads in blocks of `block` frames until `total` frames or the end.
  std::vector<float> readAll(int total, int block, bool loop) {
    std::vector<float> out(size_t(2) * total);
    int done = 0;
    while (done < total) {
      const int got = audioDecoderRead(d, out.data() + 2 * done, std::min(block, total - done), loop);
      if (got == 0) break;
      done += got;
    }
    out.resize(size_t(2) * done);
    return out;
  }

  static std::string* tone;
  AudioDecoder* d = nullptr;
};
std::string* AudioDecoderTest::tone = nullptr;

TEST_F(AudioDecoderTest, ReadsEveryFrameThenStops) {
  EXPECT_EQ(audioDecoderRate(d), 44100);
  EXPECT_EQ(audioDecoderLength(d), trackFrames);
  const std::vector<float> all = readAll(trackFrames + 5000, 1000, false);
  EXPECT_EQ(all.size(), size_t(2) * trackFrames);
  float buf[2 * 64];
  EXPECT_EQ(audioDecoderRead(d, buf, 64, false), 0);
  // Left is 441 Hz, right 882 Hz, both at half scale: check one right-channel
  // sample away from the lossy edges against the source.
  const int n = 10000;
  EXPECT_NEAR(all[2 * n + 1], 0.5 * std::sin(2 * 3.14159265358979 * 882.0 * n / 44100), 0.02);
  float peak = 0;
  for (float v : all) peak = std::max(peak, std::abs(v));
  EXPECT_NEAR(peak, 0.5, 0.05);
}

TEST_F(AudioDecoderTest, LoopRunsOnWithoutAGap) {
  const std::vector<float> once = readAll(trackFrames, 4096, false);
  ASSERT_EQ(once.size(), size_t(2) * trackFrames);
  ASSERT_TRUE(audioDecoderSeek(d, 0));
  // 2.5 passes in blocks that straddle the seam: every block comes back full
  // and every pass repeats the first one sample for sample.
  const int total = trackFrames * 5 / 2;
  std::vector<float> looped(size_t(2) * total);
  for (int done = 0; done < total;) {
    const int want = std::min(3001, total - done);
    ASSERT_EQ(audioDecoderRead(d, looped.data() + 2 * done, want, true), want);
    done += want;
  }
  for (int i = 0; i < 2 * total; ++i) ASSERT_EQ(looped[i], once[i % (2 * trackFrames)]) << i;
  EXPECT_EQ(audioDecoderTell(d), total - 2 * trackFrames);
}

TEST_F(AudioDecoderTest, SeekLandsOnTheSameSamplesAsReadingThrough) {
  const std::vector<float> once = readAll(trackFrames, 4096, false);
  for (int at : {12345, 0, trackFrames - 100, 1}) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(audioDecoderSeek(d, at));
    EXPECT_EQ(audioDecoderTell(d), at);
    float buf[2 * 100];
    ASSERT_EQ(audioDecoderRead(d, buf, 100, false), 100);
    for (int i = 0; i < 200; ++i) ASSERT_NEAR(buf[i], once[2 * at + i], 1e-6) << i;
  }
  EXPECT_FALSE(audioDecoderSeek(d, trackFrames + 1));
  EXPECT_FALSE(audioDecoderSeek(d, -1));
}

TEST(AudioDecoder, MonoAndOtherRatesComeOutAsStereoAtTheirOwnRate) {
  const std::string path = audioTestToneFile("mono22.ogg", 11025, 441.0, 0, 0.5, 22050, 1);
  ASSERT_FALSE(path.empty());
  AudioDecoder* d = audioDecoderOpen(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(audioDecoderRate(d), 22050);
  EXPECT_EQ(audioDecoderLength(d), 11025);
  std::vector<float> buf(2 * 11025);
  ASSERT_EQ(audioDecoderRead(d, buf.data(), 11025, false), 11025);
  float peak = 0;
  for (int i = 0; i < 11025; ++i) {
    ASSERT_EQ(buf[2 * i], buf[2 * i + 1]);
    peak = std::max(peak, std::abs(buf[2 * i]));
  }
  EXPECT_NEAR(peak, 0.5, 0.05);
  audioDecoderClose(d);
  std::remove(path.c_str());
}

TEST(AudioDecoder, RefusesFilesItCannotPlay) {
  const std::string good = audioTestToneFile("good.ogg", 8000, 441.0, 441.0, 0.5);
  ASSERT_FALSE(good.empty());
  const std::string bytes = audioTestReadFile(good);
  ASSERT_GT(bytes.size(), 4000u);
  // Headers only: a valid stream that holds no samples.
  const std::string noSamples = audioTestToneFile("nosamples.ogg", 0, 0, 0, 0);
  std::string ogg_garbage = bytes.substr(0, 27);
  ogg_garbage.append(3000, '\x55');
  struct Case {
    const char* what;
    std::string path;
  };
  const std::string dir = audioTestPath("dir");
  mkdir(dir.c_str(), 0700);
  const std::string fifo = audioTestPath("fifo.ogg");
#ifndef __EMSCRIPTEN__
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
#endif
  const Case cases[] = {
      {"missing", audioTestPath("missing.ogg")},
      {"empty", audioTestRawFile("empty.ogg", "")},
      {"text", audioTestRawFile("text.ogg", std::string(5000, 'x'))},
      {"cut in the first page", audioTestRawFile("cut40.ogg", bytes.substr(0, 40))},
      {"cut in the codebooks", audioTestRawFile("cut3000.ogg", bytes.substr(0, 3000))},
      {"ogg capture pattern then junk", audioTestRawFile("junk.ogg", ogg_garbage)},
      {"no samples", noSamples},
      {"a folder", dir},
#ifndef __EMSCRIPTEN__  // the browser's file system has no FIFOs
      {"a FIFO, which must not be waited on", fifo},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AudioDecoder* d = audioDecoderOpen(c.path.c_str());
    EXPECT_EQ(d, nullptr);
    audioDecoderClose(d);
    std::remove(c.path.c_str());
  }
  rmdir(dir.c_str());
  EXPECT_EQ(audioDecoderOpen(nullptr), nullptr);
  audioDecoderClose(nullptr);
  std::remove(good.c_str());
}

TEST(AudioDecoder, FileCutInTheAudioPlaysWhatIsLeftAndStillLoops) {
  // Long enough to span several Ogg pages.
  const int frames = 4 * 44100;
  const std::string good = audioTestToneFile("long.ogg", frames, 441.0, 441.0, 0.5);
  ASSERT_FALSE(good.empty());
  const std::string bytes = audioTestReadFile(good);
  const std::string cut = audioTestRawFile("cut.ogg", bytes.substr(0, bytes.size() * 2 / 3));
  AudioDecoder* d = audioDecoderOpen(cut.c_str());
  ASSERT_NE(d, nullptr);
  const int64_t length = audioDecoderLength(d);
  EXPECT_GT(length, 0);
  EXPECT_LT(length, frames);
  std::vector<float> buf(2 * 4096);
  int64_t total = 0;
  for (int got; (got = audioDecoderRead(d, buf.data(), 4096, false)) > 0;) total += got;
  EXPECT_EQ(total, length);
  // Looping a damaged file still hands back full blocks.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(audioDecoderRead(d, buf.data(), 4096, true), 4096);
  audioDecoderClose(d);
  std::remove(good.c_str());
  std::remove(cut.c_str());
}

// A sine of `hz` at `rate`, one second, as an Ogg stream with its own serial.
std::string toneLink(int rate, double hz, int serial) {
  const std::string path = audioTestPath("link" + std::to_string(serial) + ".ogg");
  VorbisWriter* w = vorbisWriterOpen(path.c_str(), rate, 1, 0.6f, serial);
  if (!w) return "";
  std::vector<float> samples(rate);
  for (int i = 0; i < rate; ++i) samples[i] = float(0.5 * std::sin(2 * 3.14159265358979 * hz * i / rate));
  const bool ok = vorbisWriterWrite(w, samples.data(), rate);
  if (!vorbisWriterClose(w) || !ok) return "";
  const std::string bytes = audioTestReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

// Pitch of a stretch of the left channel, from its upward zero crossings.
double pitchOf(const std::vector<float>& stereo, int from, int to, int rate) {
  int crossings = 0;
  for (int i = from + 1; i < to; ++i)
    if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) ++crossings;
  return double(crossings) * rate / (to - from);
}

// A chained file: one second at 44.1 kHz, then one at 22.05 kHz, both 440 Hz.
// The decoder gives each link at its own rate and never mixes two in a read;
// the source converts the second to the show's rate, so it keeps its pitch
// and length, whether it is read through, looped into, or sought into.
TEST(AudioDecoder, ChainedLinkAtAnotherRateKeepsItsPitch) {
  const std::string first = toneLink(44100, 440.0, 11), second = toneLink(22050, 440.0, 22);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const std::string path = audioTestRawFile("chained.ogg", first + second);

  AudioDecoder* d = audioDecoderOpen(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(audioDecoderRate(d), 44100);
  EXPECT_EQ(audioDecoderLength(d), 44100 + 22050);
  ASSERT_EQ(audioDecoderLinkCount(d), 2);
  EXPECT_EQ(audioDecoderLink(d, 0).rate, 44100);
  EXPECT_EQ(audioDecoderLink(d, 0).start, 0);
  EXPECT_EQ(audioDecoderLink(d, 0).length, 44100);
  EXPECT_EQ(audioDecoderLink(d, 1).rate, 22050);
  EXPECT_EQ(audioDecoderLink(d, 1).start, 44100);
  EXPECT_EQ(audioDecoderLink(d, 1).length, 22050);
  std::vector<float> link(2 * 2 * 44100);
  int rate = 0;
  EXPECT_EQ(audioDecoderRead(d, link.data(), 2 * 44100, true, &rate), 44100) << "a read stops where the rate changes";
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(audioDecoderRead(d, link.data(), 2 * 44100, true, &rate), 22050) << "and where the loop changes it back";
  EXPECT_EQ(rate, 22050);
  EXPECT_NEAR(pitchOf(link, 2205, 19845, 22050), 440.0, 3.0);
  audioDecoderClose(d);

  AudioSource* s = audioSourceOpen(path.c_str(), 44100);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(audioSourceLength(s), 2 * 44100);
  EXPECT_DOUBLE_EQ(audioSourceSeconds(s), 2.0);
  std::vector<float> all(2 * 3 * 44100);
  int done = 0;
  for (int got; done < 3 * 44100 &&
                (got = audioSourceRead(s, all.data() + 2 * done, std::min(1000, 3 * 44100 - done), true)) > 0;)
    done += got;
  ASSERT_EQ(done, 3 * 44100);
  EXPECT_NEAR(pitchOf(all, 4410, 39690, 44100), 440.0, 3.0);
  EXPECT_NEAR(pitchOf(all, 48510, 83790, 44100), 440.0, 3.0);
  EXPECT_NEAR(pitchOf(all, 92610, 127890, 44100), 440.0, 3.0);  // looped to the start
  // The second link ends where its length says it does: the loop starts
  // again at 2 s, within a block of the converter's delay.
  float peak = 0;
  for (int i = 44100 + 4410; i < 2 * 44100 - 2000; ++i) peak = std::max(peak, std::abs(all[2 * i]));
  EXPECT_NEAR(peak, 0.5, 0.06);

  ASSERT_TRUE(audioSourceSeek(s, 44100 + 22050));
  std::vector<float> middle(2 * 8820);
  ASSERT_EQ(audioSourceRead(s, middle.data(), 8820, false), 8820);
  EXPECT_NEAR(pitchOf(middle, 0, 8820, 44100), 440.0, 6.0);
  // Back into the first link, which needs no converter, and to the end.
  ASSERT_TRUE(audioSourceSeek(s, 22050));
  ASSERT_EQ(audioSourceRead(s, middle.data(), 8820, false), 8820);
  EXPECT_NEAR(pitchOf(middle, 0, 8820, 44100), 440.0, 3.0);
  int64_t rest = 22050 + 8820;
  std::vector<float> tail(2 * 4096);
  for (int got; (got = audioSourceRead(s, tail.data(), 4096, false)) > 0;) rest += got;
  EXPECT_NEAR(static_cast<double>(rest), 2 * 44100, 64) << "every link's frames, and no more";
  audioSourceClose(s);
  std::remove(path.c_str());
}

// Ogg pages in a stream.
int pagesIn(const std::string& bytes) {
  int pages = 0;
  for (size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4)) ++pages;
  return pages;
}

// A chained file whose first link's sound lies on a single page (a second of
// 8 kHz mono: headers, then one page): its sound comes first, from the open
// and after seeking back to the start, whatever the second link's rate.
TEST(AudioDecoder, OnePageFirstLinkPlaysBeforeTheSecond) {
  const std::string first = toneLink(8000, 440.0, 41);
  ASSERT_EQ(pagesIn(first), 3) << "the first link is not headers and one page of sound";
  for (const int secondRate : {8000, 16000}) {
    SCOPED_TRACE(secondRate);
    const std::string second = toneLink(secondRate, 880.0, 42);
    ASSERT_FALSE(second.empty());
    const std::string path = audioTestRawFile("one-page-first.ogg", first + second);
    AudioDecoder* d = audioDecoderOpen(path.c_str());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(audioDecoderRate(d), 8000);
    EXPECT_EQ(audioDecoderLength(d), 8000 + secondRate);
    EXPECT_EQ(audioDecoderTell(d), 0);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<float> link(2 * 8000);
      int rate = 0;
      ASSERT_EQ(audioDecoderRead(d, link.data(), 8000, false, &rate), 8000) << "pass " << pass;
      EXPECT_EQ(rate, 8000);
      EXPECT_NEAR(pitchOf(link, 800, 7200, 8000), 440.0, 3.0) << "pass " << pass;
      ASSERT_TRUE(audioDecoderSeek(d, 0));
      EXPECT_EQ(audioDecoderTell(d), 0);
    }
    audioDecoderClose(d);
    // The show hears both links at its rate, the second after the first.
    AudioSource* s = audioSourceOpen(path.c_str(), 8000);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(audioSourceLength(s), 16000);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<float> all(2 * 16000);
      int done = 0;
      for (int got; done < 16000 && (got = audioSourceRead(s, all.data() + 2 * done, 16000 - done, false)) > 0;)
        done += got;
      ASSERT_EQ(done, 16000) << "pass " << pass;
      EXPECT_NEAR(pitchOf(all, 800, 7200, 8000), 440.0, 3.0) << "pass " << pass;
      EXPECT_NEAR(pitchOf(all, 8800, 15200, 8000), 880.0, 6.0) << "pass " << pass;
      ASSERT_TRUE(audioSourceSeek(s, 0));
    }
    audioSourceClose(s);
    std::remove(path.c_str());
  }
}

}  // namespace

// Files that ask for more than any output plays are refused with a reason,
// at once; the limits themselves still open.
TEST(AudioDecoder, RefusesAbsurdRatesAndEndlessChains) {
  const std::string link = toneLink(8000, 440.0, 5);
  ASSERT_FALSE(link.empty());
  ASSERT_EQ(static_cast<unsigned char>(link[27]), 30);  // one-segment first page
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // nullptr: opens
  };
  const Case cases[] = {
      {"1 Hz", audioTestWithRate(link, 1), "an Ogg Vorbis file at 1 Hz: rates 1,000\u2013768,000 Hz play"},
      {"999 Hz", audioTestWithRate(link, 999), "an Ogg Vorbis file at 999 Hz"},
      {"2^31 Hz, negative as an int", audioTestWithRate(link, 0x80000000u), "at 2,147,483,648 Hz"},
      {"2^32 - 1 Hz", audioTestWithRate(link, 0xffffffffu), "at 4,294,967,295 Hz"},
      {"768001 Hz", audioTestWithRate(link, 768001), "at 768,001 Hz"},
      {"1000 Hz", audioTestWithRate(link, 1000), nullptr},
      {"768000 Hz", audioTestWithRate(link, 768000), nullptr},
      {"1000 links", audioTestChain(link, 1000), nullptr},
      {"1001 links", audioTestChain(link, 1001), "an Ogg Vorbis file of more than 1,000 chained streams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = audioTestRawFile("limits.ogg", c.bytes);
    AudioFailure why;
    AudioDecoder* d = audioDecoderOpen(path.c_str(), &why);
    char reason[256];
    audioProblemReason(why, reason, sizeof reason);
    if (c.reason) {
      EXPECT_EQ(d, nullptr);
      EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << reason;
    } else {
      EXPECT_NE(d, nullptr) << reason;
    }
    audioDecoderClose(d);
    std::remove(path.c_str());
  }
}

// Junk after the music (a download padded with zeros) is never searched
// through: the music opens and plays as it would without it.
TEST(AudioDecoder, JunkAfterTheMusicIsLeftAlone) {
  const std::string link = toneLink(44100, 440.0, 9);
  ASSERT_FALSE(link.empty());
  const std::string path = audioTestRawFile("padded.ogg", link + std::string(size_t(16) << 20, '\0'));
  AudioDecoder* d = audioDecoderOpen(path.c_str());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(audioDecoderLength(d), 44100);
  std::vector<float> buf(2 * 44100);
  EXPECT_EQ(audioDecoderRead(d, buf.data(), 44100, false), 44100);
  audioDecoderClose(d);
  std::remove(path.c_str());
}

// A file whose pages do not all check out (the fuzzer's crash file, a
// chained stream with mutated bytes) opens, plays what it can and seeks
// anywhere, the way capture and looping do, without touching the faulty path.
TEST(AudioDecoder, DamagedFileSeeksByReadingForward) {
  const std::string path = NANI_BROKEN_CHAINED;
  AudioDecoder* d = audioDecoderOpen(path.c_str());
  ASSERT_NE(d, nullptr);
  const int64_t length = audioDecoderLength(d);
  std::vector<float> buf(2 * 4096);
  for (const int64_t at : {length / 2, length, int64_t(0), length - 1}) {
    SCOPED_TRACE(at);
    EXPECT_TRUE(audioDecoderSeek(d, at));
    EXPECT_EQ(audioDecoderTell(d), at);
    audioDecoderRead(d, buf.data(), 4096, false);
  }
  // Seeking lands on the frames that reading through from the start gave.
  const int64_t mid = length / 3;
  ASSERT_TRUE(audioDecoderSeek(d, 0));
  std::vector<float> through(2 * size_t(mid + 256));
  int64_t done = 0;
  while (done < mid + 256) {
    const int got =
        audioDecoderRead(d, through.data() + 2 * done, int(std::min<int64_t>(4096, mid + 256 - done)), false);
    if (got == 0) break;
    done += got;
  }
  ASSERT_EQ(done, mid + 256);
  ASSERT_TRUE(audioDecoderSeek(d, mid));
  ASSERT_EQ(audioDecoderRead(d, buf.data(), 256, false), 256);
  for (int i = 0; i < 2 * 256; ++i) ASSERT_EQ(buf[i], through[2 * mid + i]) << i;
  audioDecoderClose(d);
}

// An Ogg Opus file whose last page claims a position near 2^62 (a length of
// millions of years): refused with that reason, by the decoder and by the
// source that converts it to the show's rate, where the length times the
// show's rate would otherwise overflow.
TEST(AudioDecoder, ALengthNoMusicHasIsRefused) {
  const char* path = NANI_OPUS_GRANULE_HUGE;
  AudioFailure why;
  EXPECT_EQ(audioDecoderOpen(path, &why), nullptr);
  char reason[256];
  audioProblemReason(why, reason, sizeof reason);
  EXPECT_STREQ(reason, "an Ogg Opus file of more than a week of sound");
  why = AudioFailure{};
  EXPECT_EQ(audioSourceOpen(path, 44100, &why), nullptr);
  audioProblemReason(why, reason, sizeof reason);
  EXPECT_STREQ(reason, "an Ogg Opus file of more than a week of sound");
}
