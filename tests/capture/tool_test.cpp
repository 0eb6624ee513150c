// nani-capture as a user runs it: a separate process writing frames or a
// video, with the real ffmpeg or a stand-in that misbehaves on purpose.
#include <errno.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "effect/random.h"
#include "nani_names.h"
#include "support.h"
#include "vorbis_writer.h"

namespace {

const std::string tool = NANI_CAPTURE_TOOL;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A size as the tool's last line gives it.
std::string sizeText(int64_t bytes) {
  char text[32];
  if (bytes >= 1000000)
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    snprintf(text, sizeof text, "%.1f kB", bytes / 1e3);
  return text;
}

int64_t folderBytes(const std::string& dir) {
  int64_t total = 0;
  for (const std::string& name : captureListDir(dir)) total += int64_t(captureReadFile(dir + "/" + name).size());
  return total;
}

// Standard error of a run with no terminal: progress lines at each tenth of
// `total` frames (and maybe between, every 10 s), frames done rising, then
// the line saying what was written.
void expectLog(const std::string& err, int64_t total, const std::string& lastLine) {
  const std::vector<std::string> shown = lines(err);
  ASSERT_GE(shown.size(), 2u) << err;
  EXPECT_EQ(shown.back(), lastLine);
  int64_t previous = 0;
  std::vector<int64_t> done;
  for (size_t i = 0; i + 1 < shown.size(); ++i) {
    const std::string& line = shown[i];
    const size_t slash = line.find('/'), space = line.find(' ');
    ASSERT_TRUE(line.rfind("[", 0) == 0 && slash != std::string::npos && space < slash) << line;
    const int64_t n = std::stoll(line.substr(space + 1, slash - space - 1));
    EXPECT_GT(n, previous) << line;
    EXPECT_TRUE(contains(line, "/" + std::to_string(total) + " frames  ")) << line;
    EXPECT_TRUE(contains(line, "x real time")) << line;
    EXPECT_FALSE(contains(line, "\r") || contains(line, "\033")) << line;
    previous = n;
    done.push_back(n);
  }
  for (int tenth = 1; tenth <= 10; ++tenth) {
    const int64_t mark = (tenth * total + 9) / 10;
    EXPECT_NE(std::find(done.begin(), done.end(), mark), done.end()) << "no line at " << mark << " frames\n" << err;
  }
}

class CaptureTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = captureTestDir("run");
    track = dir + "/track.ogg";
    ASSERT_TRUE(captureTestTrack(track, 4));
  }

  // A stand-in for ffmpeg in a folder of its own; returns the PATH to use.
  std::string fakeEncoder(const std::string& script) {
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0777);
    EXPECT_TRUE(captureWriteFile(bin + "/ffmpeg", "#!/bin/sh\n" + script + "\n", true));
    return "PATH=" + bin + ":/usr/bin:/bin";
  }

  std::string dir, track;
};

// The frames of a short capture, compared with a replay from the track's
// samples; a second capture with the same options gives the same bytes.
TEST_F(CaptureTool, FramesEqualReplayAndRepeatByteForByte) {
  for (const char* name : {"a", "b"}) {
    const RunResult run = runCapture({tool, "--music", track, "--seconds", "1.5", "--frames", dir + "/" + name});
    ASSERT_EQ(run.exitCode(), 0) << run.err;
    // Lines for a log when standard error is not a terminal.
    expectLog(run.err, 90,
              "wrote " + dir + "/" + name + ": 90 frames, 1.5 s, " + sizeText(folderBytes(dir + "/" + name)));
  }
  const std::vector<std::string> names = captureListDir(dir + "/a");
  ASSERT_EQ(names.size(), 90u);
  EXPECT_EQ(names.front(), "000000.png");
  EXPECT_EQ(names.back(), "000089.png");
  ASSERT_EQ(captureListDir(dir + "/b"), names);
  for (const std::string& name : names)
    ASSERT_EQ(captureReadFile(dir + "/a/" + name), captureReadFile(dir + "/b/" + name)) << name;

  TrackSamples samples;
  ASSERT_TRUE(captureLoadTrack(track, &samples));
  Replay replay;
  float spectrum[1024];
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  for (size_t n = 0; n < names.size(); ++n) {
    ASSERT_TRUE(captureReadPng(dir + "/a/" + names[n], &pixels, &width, &height)) << names[n];
    ASSERT_EQ(width, showWidth);
    ASSERT_EQ(height, showHeight);
    captureSpectrumAt(samples, int64_t(n), 60, spectrum);
    const uint32_t* expected = replay.frame(spectrum, int32_t(n * 1000 / 60));
    ASSERT_EQ(memcmp(expected, pixels.data(), pixels.size() * 4), 0) << "frame " << n;
  }

  // Nothing has been heard when the first frame is shown: it is init and one
  // render with a silent spectrum on a black picture.
  ASSERT_TRUE(captureReadPng(dir + "/a/000000.png", &pixels, &width, &height));
  setRandomState(randomStartState);
  LineWeb web;
  web.init(showWidth, showHeight);
  std::vector<uint32_t> first(pixels.size(), 0);
  const float silence[1024] = {};
  web.render(first.data(), silence, 0, 0);
  EXPECT_EQ(first, pixels);
}

int64_t fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

// Frame `index` of a raw recording: 1024 x 768 words.
std::string rawFrame(const std::string& path, int64_t index) {
  const size_t size = size_t(showWidth) * showHeight * 4;
  std::string frame(size, '\0');
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "";
  const bool read = fseek(file, long(index * int64_t(size)), SEEK_SET) == 0 && fread(&frame[0], 1, size, file) == size;
  fclose(file);
  return read ? frame : "";
}

// Without --seconds a recording lasts as long as the music brought: the 4 s
// track's show ends at the first frame past 4000 ms, that of the track given
// twice past 8000 ms; with --seconds beyond it the music starts again, and
// the picture goes on from where it was.
TEST_F(CaptureTool, ARecordingLastsAsLongAsTheMusic) {
  struct Case {
    std::vector<std::string> options;
    const char* said;
  };
  const Case cases[] = {
      {{}, "wrote /dev/null: 242 frames, 4.0 s"},
      {{"--fps", "10"}, "wrote /dev/null: 41 frames, 4.1 s"},
      {{"--seconds", "6"}, "wrote /dev/null: 360 frames, 6.0 s"},
      // Music given twice plays twice over, one after the other.
      {{"--music", "@"}, "wrote /dev/null: 482 frames, 8.0 s"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {tool, "--music", track, "--raw", "/dev/null"};
    for (const std::string& o : c.options) args.push_back(o == "@" ? track : o);
    const RunResult run = runCapture(args);
    EXPECT_EQ(run.exitCode(), 0) << run.err;
    EXPECT_TRUE(contains(run.err, c.said)) << c.said << "\n" << run.err;
  }
}

// The show runs at its own 60 frames a second at any video rate: 2 s at
// 30 fps are every second frame of 2 s at 60 fps, byte for byte; at 25 fps
// each frame is the one due at its time; --rate display runs the show at
// the video's rate, as a display of that refresh would.
TEST_F(CaptureTool, VideoFramesAreTheShowFramesDueAtTheirTime) {
  const auto record = [this](const std::vector<std::string>& options, const std::string& name) {
    std::vector<std::string> args = {tool, "--music", track, "--seconds", "2", "--raw", dir + "/" + name};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult run = runCapture(args);
    EXPECT_EQ(run.exitCode(), 0) << run.err;
  };
  record({"--fps", "60"}, "60.raw");
  record({"--fps", "30"}, "30.raw");
  record({"--fps", "25"}, "25.raw");
  record({"--fps", "30", "--rate", "display"}, "30-display.raw");
  const int64_t frameBytes = int64_t(showWidth) * showHeight * 4;
  EXPECT_EQ(fileSize(dir + "/60.raw"), 120 * frameBytes);
  EXPECT_EQ(fileSize(dir + "/30.raw"), 60 * frameBytes);
  EXPECT_EQ(fileSize(dir + "/25.raw"), 50 * frameBytes);
  for (int64_t k = 0; k < 60; ++k) {
    const std::string frame = rawFrame(dir + "/30.raw", k);
    ASSERT_FALSE(frame.empty());
    ASSERT_TRUE(frame == rawFrame(dir + "/60.raw", 2 * k)) << "30 fps frame " << k;
  }
  // Video frame k at 25 fps is due at k / 25 s: show frame floor(2.4 k).
  const int64_t at25[][2] = {{0, 0}, {1, 2}, {2, 4}, {3, 7}, {4, 9}, {5, 12}, {11, 26}, {24, 57}, {49, 117}};
  for (const auto& pair : at25)
    EXPECT_TRUE(rawFrame(dir + "/25.raw", pair[0]) == rawFrame(dir + "/60.raw", pair[1]))
        << "25 fps frame " << pair[0] << " is not show frame " << pair[1];
  EXPECT_FALSE(rawFrame(dir + "/25.raw", 3) == rawFrame(dir + "/60.raw", 6)) << "frames the test cannot tell apart";
  // A show at 30 frames a second goes its own way: its frame 30 (1 s in)
  // has had half the renders of the 60 a second show's frame 60.
  EXPECT_TRUE(rawFrame(dir + "/30-display.raw", 0) == rawFrame(dir + "/60.raw", 0));
  EXPECT_FALSE(rawFrame(dir + "/30-display.raw", 30) == rawFrame(dir + "/60.raw", 60));
}

std::map<std::string, std::string> probe(const std::string& file) {
  // One key=value per line, streams in order; keys prefixed by stream type.
  const RunResult run =
      runCapture({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                  "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,duration,sample_rate", "-of",
                  "default=noprint_wrappers=1", file});
  std::map<std::string, std::string> values;
  std::string type;
  size_t start = 0;
  while (start < run.out.size()) {
    size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    const std::string line = run.out.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") {
      values[value] = "present";
      continue;
    }
    if (key == "codec_type") type = value;
    values[type + "." + key] = value;
  }
  return values;
}

// Pictures of a decoded recording back as 0x00RRGGBB, beside the exact ones.
struct Quality {
  double blue = 0, blueLit = 0, rgb = 0;  // PSNR, dB
  int64_t frames = 0;
};

double psnr(double squares, double count) {
  return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squares);
}

uint8_t toByte(double v) { return uint8_t(std::clamp(std::nearbyint(v * 255), 0.0, 255.0)); }

// yuv420p planes of a picture `scale` times the show's size, turned back into
// RGB by the BT.709 limited-range matrix its tags declare: luma averaged over
// each show pixel's block, chroma sampled at it. With rgb set, the planes are
// ffmpeg's own bgr0 conversion instead, each block's mean taken.
Quality compareFrames(const std::string& exactFile, const std::string& decodedFile, int scale, bool rgb) {
  const size_t w = size_t(showWidth) * scale, h = size_t(showHeight) * scale;
  std::vector<uint8_t> want(size_t(showWidth) * showHeight * 4), frame(rgb ? w * h * 4 : w * h * 3 / 2);
  Quality q;
  // Read a frame at a time: whole files would cost more in page faults than the sums.
  std::unique_ptr<FILE, int (*)(FILE*)> exact(fopen(exactFile.c_str(), "rb"), fclose);
  std::unique_ptr<FILE, int (*)(FILE*)> decoded(fopen(decodedFile.c_str(), "rb"), fclose);
  if (!exact || !decoded) return q;
  double blue = 0, blueLit = 0, all = 0, lit = 0;
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  while (fread(frame.data(), 1, frame.size(), decoded.get()) == frame.size()) {
    if (fread(want.data(), 1, want.size(), exact.get()) != want.size()) return Quality{};
    ++q.frames;
    const uint8_t* luma = frame.data();
    const uint8_t* cb = luma + w * h;
    const uint8_t* cr = cb + w * h / 4;
    for (size_t y = 0; y < size_t(showHeight); ++y)
      for (size_t x = 0; x < size_t(showWidth); ++x) {
        double got[3] = {0, 0, 0};  // R, G, B
        if (rgb) {
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx)
              for (int c = 0; c < 3; ++c) got[c] += luma[((y * scale + dy) * w + x * scale + dx) * 4 + 2 - c];
          for (double& v : got) v = toByte(v / (scale * scale) / 255);
        } else {
          double ySum = 0;
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) ySum += luma[(y * scale + dy) * w + x * scale + dx];
          const size_t c = (y * scale / 2) * (w / 2) + x * scale / 2;
          const double yn = (ySum / (scale * scale) - 16) / 219;
          const double r = yn + 2 * (1 - kr) * (cr[c] - 128) / 224, b = yn + 2 * (1 - kb) * (cb[c] - 128) / 224;
          got[0] = toByte(r), got[1] = toByte((yn - kr * r - kb * b) / kg), got[2] = toByte(b);
        }
        const uint8_t* p = &want[(y * showWidth + x) * 4];  // B, G, R, 0
        const double db = got[2] - p[0];
        blue += db * db;
        if (p[0] || p[1] || p[2]) blueLit += db * db, ++lit;
        for (int c = 0; c < 3; ++c) all += (got[c] - p[2 - c]) * (got[c] - p[2 - c]);
      }
  }
  if (fread(want.data(), 1, 1, exact.get()) != 0) return Quality{};  // frames left over
  const double count = double(q.frames) * showWidth * showHeight;
  q.blue = psnr(blue, count), q.blueLit = psnr(blueLit, lit), q.rgb = psnr(all, 3 * count);
  return q;
}

// The exact frames' B, G, R bytes against a decoding to bgr24, frame by frame.
bool sameRgb(const std::string& exactFile, const std::string& decodedFile) {
  std::unique_ptr<FILE, int (*)(FILE*)> exact(fopen(exactFile.c_str(), "rb"), fclose);
  std::unique_ptr<FILE, int (*)(FILE*)> decoded(fopen(decodedFile.c_str(), "rb"), fclose);
  if (!exact || !decoded) return false;
  std::vector<uint8_t> words(size_t(showWidth) * showHeight * 4), bytes(size_t(showWidth) * showHeight * 3);
  int64_t frames = 0;
  while (fread(words.data(), 1, words.size(), exact.get()) == words.size()) {
    if (fread(bytes.data(), 1, bytes.size(), decoded.get()) != bytes.size()) return false;
    for (size_t i = 0; i < words.size() / 4; ++i)
      if (memcmp(&words[4 * i], &bytes[3 * i], 3) != 0) return false;
    ++frames;
  }
  return frames > 0 && fread(bytes.data(), 1, 1, decoded.get()) == 0;
}

RunResult ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCapture(argv);
}

std::map<std::string, std::string> streamTags(const std::string& file) {
  const RunResult run = runCapture({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,profile,pix_fmt,width,height,color_range,color_space,"
                                    "color_transfer,color_primaries,chroma_location:format=format_name",
                                    "-of", "default=noprint_wrappers=1", file});
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// A short recording at each setting, decoded and compared with the exact
// frames of a --raw run with the same options. The default doubles the
// picture so that 4:2:0 keeps every pixel's colour; --scale 1 is the show's
// size; --master is lossless RGB.
TEST_F(CaptureTool, RecordingsKeepTheLinesColour) {
  const std::vector<std::string> common = {tool, "--music", track, "--seconds", "2", "--fps", "6"};
  auto record = [&](std::vector<std::string> extra, const std::string& out) {
    std::vector<std::string> argv = common;
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(out);
    return runCapture(argv);
  };
  std::vector<std::string> rawArgs = common;
  rawArgs.insert(rawArgs.end(), {"--raw", dir + "/exact.raw"});
  ASSERT_EQ(runCapture(rawArgs).exitCode(), 0);

  // Default: H.264 yuv420p at 2048x1536, tagged BT.709 limited range.
  RunResult run = record({}, dir + "/default.mp4");
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  std::map<std::string, std::string> tags = streamTags(dir + "/default.mp4");
  EXPECT_EQ(tags["codec_name"], "h264");
  // A profile that browsers play (the fast presets give Constrained Baseline).
  EXPECT_TRUE(tags["profile"] == "Constrained Baseline" || tags["profile"] == "Main" || tags["profile"] == "High")
      << tags["profile"];
  EXPECT_EQ(tags["pix_fmt"], "yuv420p");
  EXPECT_EQ(tags["width"], "2048");
  EXPECT_EQ(tags["height"], "1536");
  EXPECT_EQ(tags["color_range"], "tv");
  EXPECT_EQ(tags["color_space"], "bt709");
  EXPECT_EQ(tags["color_transfer"], "bt709");
  EXPECT_EQ(tags["color_primaries"], "bt709");
  EXPECT_EQ(tags["chroma_location"], "center");
  ASSERT_EQ(
      ffmpeg({"-i", dir + "/default.mp4", "-f", "rawvideo", "-pix_fmt", "yuv420p", dir + "/default.yuv"}).exitCode(),
      0);
  const Quality doubled = compareFrames(dir + "/exact.raw", dir + "/default.yuv", 2, false);
  ASSERT_EQ(doubled.frames, 12);
  EXPECT_GE(doubled.blue, 30.0);
  EXPECT_GE(doubled.blueLit, 28.0);
  unlink((dir + "/default.yuv").c_str());
  // What a player that leaves the conversion to ffmpeg would show.
  ASSERT_EQ(ffmpeg({"-i", dir + "/default.mp4", "-f", "rawvideo", "-pix_fmt", "bgr0", dir + "/default.rgb"}).exitCode(),
            0);
  const Quality player = compareFrames(dir + "/exact.raw", dir + "/default.rgb", 2, true);
  EXPECT_EQ(player.frames, 12);
  unlink((dir + "/default.rgb").c_str());

  // --scale 1: the show's own size, same tags; 4:2:0 halves the colour of
  // thin lines, which is what the doubling is for.
  run = record({"--scale", "1"}, dir + "/small.mp4");
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  tags = streamTags(dir + "/small.mp4");
  EXPECT_EQ(tags["width"], "1024");
  EXPECT_EQ(tags["height"], "768");
  EXPECT_EQ(tags["pix_fmt"], "yuv420p");
  EXPECT_EQ(tags["color_space"], "bt709");
  EXPECT_EQ(tags["color_range"], "tv");
  ASSERT_EQ(ffmpeg({"-i", dir + "/small.mp4", "-f", "rawvideo", "-pix_fmt", "yuv420p", dir + "/small.yuv"}).exitCode(),
            0);
  const Quality small = compareFrames(dir + "/exact.raw", dir + "/small.yuv", 1, false);
  EXPECT_EQ(small.frames, 12);
  EXPECT_LT(small.blue, doubled.blue);
  unlink((dir + "/small.yuv").c_str());

  // --master, in Matroska and in MP4: RGB that decodes to the exact words.
  for (const char* name : {"master.mkv", "master.mp4"}) {
    SCOPED_TRACE(name);
    run = record({"--master"}, dir + "/" + name);
    ASSERT_EQ(run.exitCode(), 0) << run.err;
    tags = streamTags(dir + "/" + name);
    EXPECT_EQ(tags["codec_name"], "h264");
    EXPECT_EQ(tags["profile"], "High 4:4:4 Predictive");
    EXPECT_EQ(tags["color_space"], "gbr");
    EXPECT_EQ(tags["color_range"], "pc");
    EXPECT_TRUE(contains(tags["format_name"], std::string(name).ends_with("mkv") ? "matroska" : "mp4"));
    // bgr24: the exact words' B, G, R bytes (ffmpeg fills the unused fourth with 0xFF).
    ASSERT_EQ(ffmpeg({"-i", dir + "/" + name, "-f", "rawvideo", "-pix_fmt", "bgr24", dir + "/master.rgb"}).exitCode(),
              0);
    EXPECT_TRUE(sameRgb(dir + "/exact.raw", dir + "/master.rgb"));
    unlink((dir + "/master.rgb").c_str());
  }

  printf(
      "blue PSNR over the picture / on lit pixels, %lld frames:\n"
      "  default, converted as tagged:     %.1f / %.1f dB\n"
      "  default, ffmpeg's RGB conversion: %.1f / %.1f dB\n"
      "  --scale 1, converted as tagged:   %.1f / %.1f dB\n",
      static_cast<long long>(doubled.frames), doubled.blue, doubled.blueLit, player.blue, player.blueLit, small.blue,
      small.blueLit);
}

// Run in the show's folder without --music, so the default track name (with
// its spaces and brackets) is used, and with a colon in the output name, which
// ffmpeg would otherwise read as a protocol.
TEST_F(CaptureTool, WritesMp4OfTheRecordedLengthWithItsMusic) {
  const std::string music = NANI_MUSIC_NAME;
  ASSERT_EQ(rename(track.c_str(), (dir + "/" + music).c_str()), 0);
  const RunResult run = runCapture(
      {tool, "--seconds", "2.5", "--fps", "24", "--scale", "1", "--preset", "ultrafast", "--crf", "30", "show:1.mp4"},
      {}, dir);
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  EXPECT_EQ(captureListDir(dir), (std::vector<std::string>{music, "show:1.mp4"}));
  const std::string out = "file:" + dir + "/show:1.mp4";

  std::map<std::string, std::string> v = probe(out);
  EXPECT_EQ(v["h264"], "present");
  EXPECT_EQ(v["aac"], "present");
  EXPECT_EQ(v["video.width"], "1024");
  EXPECT_EQ(v["video.height"], "768");
  EXPECT_EQ(v["video.r_frame_rate"], "24/1");
  EXPECT_EQ(v["video.nb_read_frames"], "60");
  ASSERT_FALSE(v["video.duration"].empty());
  ASSERT_FALSE(v["audio.duration"].empty());
  EXPECT_NEAR(std::stod(v["video.duration"]), 2.5, 1e-3);
  // The 4 s track is cut to the video's length, not left to run to its end.
  EXPECT_NEAR(std::stod(v["audio.duration"]), 2.5, 1e-3);
}

// A tone of `hz` as one Ogg Vorbis link of `seconds` seconds, appended to
// `file` (a chained file when called again).
bool appendToneLink(const std::string& file, int rate, int channels, double hz, double seconds, int serial) {
  const std::string link = file + ".link";
  VorbisWriter* w = vorbisWriterOpen(link.c_str(), rate, channels, 0.3f, serial);
  if (!w) return false;
  const int frames = static_cast<int>(seconds * rate);
  std::vector<float> samples(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      samples[static_cast<size_t>(i) * channels + c] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate));
  const bool wrote = vorbisWriterWrite(w, samples.data(), frames);
  if (!vorbisWriterClose(w) || !wrote) return false;
  const std::string before = access(file.c_str(), F_OK) == 0 ? captureReadFile(file) : "";
  const bool ok = captureWriteFile(file, before + captureReadFile(link));
  unlink(link.c_str());
  return ok;
}

// Power of the tone `hz` in mono samples [from, to) s at `rate` (Goertzel).
double tonePower(const std::vector<float>& mono, int rate, double hz, double from, double to) {
  const size_t begin = static_cast<size_t>(from * rate), end = std::min(mono.size(), static_cast<size_t>(to * rate));
  const double k = 2 * std::cos(2 * M_PI * hz / rate);
  double s1 = 0, s2 = 0;
  for (size_t i = begin; i < end; ++i) {
    const double s0 = mono[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = end > begin ? double(end - begin) : 1.0;
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// A chained file whose links have other rates (8 kHz, then 192 kHz): the
// soundtrack is the music as the show plays and analyses it, converted to
// 44100 Hz, each link in its place and as long as the video, not the first
// link's rate stretched over the rest.
TEST_F(CaptureTool, ChainedLinksAtOtherRatesKeepTheirPlaceInTheSoundtrack) {
  const std::string music = dir + "/chained.ogg";
  ASSERT_TRUE(appendToneLink(music, 8000, 1, 440, 1.5, 11));
  ASSERT_TRUE(appendToneLink(music, 192000, 2, 880, 1.5, 12));
  const std::string out = dir + "/chained.mp4";
  const RunResult run = runCapture({tool, "--music", music, "--seconds", "3", "--fps", "30", "--scale", "1", "--preset",
                                    "ultrafast", "--crf", "30", out});
  ASSERT_EQ(run.exitCode(), 0) << run.err;
  std::map<std::string, std::string> v = probe(out);
  ASSERT_FALSE(v["audio.duration"].empty());
  EXPECT_EQ(v["audio.sample_rate"], "44100");
  EXPECT_NEAR(std::stod(v["video.duration"]), 3.0, 1e-3);
  EXPECT_NEAR(std::stod(v["audio.duration"]), 3.0, 1e-3);

  const RunResult decoded = runCapture(
      {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", out, "-ac", "1", "-ar", "44100", "-f", "f32le", "pipe:1"});
  ASSERT_EQ(decoded.exitCode(), 0) << decoded.err;
  std::vector<float> mono(decoded.out.size() / sizeof(float));
  std::memcpy(mono.data(), decoded.out.data(), mono.size() * sizeof(float));
  ASSERT_GE(mono.size(), size_t{44100 * 29 / 10});
  // Each link sounds in its own 1.5 s, at its own pitch.
  const double first440 = tonePower(mono, 44100, 440, 0.2, 1.3), first880 = tonePower(mono, 44100, 880, 0.2, 1.3);
  const double second440 = tonePower(mono, 44100, 440, 1.7, 2.9), second880 = tonePower(mono, 44100, 880, 1.7, 2.9);
  EXPECT_GT(first440, 100 * first880) << first440 << " " << first880;
  EXPECT_GT(second880, 100 * second440) << second880 << " " << second440;
  EXPECT_GT(second880, first440 / 4) << "the second link is much quieter than the first";
}

// The name's ending picks the container, in any case; the last line says
// what was written.
TEST_F(CaptureTool, ContainerFollowsTheName) {
  struct Case {
    const char* name;
    const char* format;  // ffprobe's format_name contains it
    const char* brand;   // the ISO file's major brand, "" for Matroska
  };
  const Case cases[] = {
      {"v.mp4", "mp4", "isom"},
      {"v.MKV", "matroska", ""},
      {"v.mov", "mov", "qt  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir + "/" + c.name;
    const RunResult run = runCapture({tool, "--music", track, "--seconds", "1", "--fps", "5", "--scale", "1", out});
    ASSERT_EQ(run.exitCode(), 0) << run.err;
    const RunResult probe =
        runCapture({"/usr/bin/ffprobe", "-v", "error", "-show_entries", "format=format_name:format_tags=major_brand",
                    "-of", "default=noprint_wrappers=1", out});
    EXPECT_TRUE(contains(probe.out, "format_name=")) << probe.out;
    EXPECT_TRUE(contains(probe.out, c.format)) << probe.out;
    if (*c.brand) {
      EXPECT_TRUE(contains(probe.out, std::string("TAG:major_brand=") + c.brand + "\n")) << probe.out;
    } else {
      EXPECT_FALSE(contains(probe.out, "major_brand")) << probe.out;
    }
    const int64_t bytes = int64_t(captureReadFile(out).size());
    expectLog(run.err, 5, "wrote " + out + ": 5 frames, 1.0 s, " + sizeText(bytes));
  }
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test folder
  const char* encoder;            // stand-in ffmpeg script, or nullptr for the real one
  const char* message;
};

TEST_F(CaptureTool, BadInputFailsWithAMessageAndLeavesNothing) {
  ASSERT_TRUE(captureWriteFile(dir + "/notes.ogg", "these are not sounds\n"));
  ASSERT_TRUE(captureWriteFile(dir + "/plain", "a file where a folder should be\n"));
  mkdir((dir + "/folder.mp4").c_str(), 0777);
  const FailureCase cases[] = {
      {"missing music", {"--music", "@/missing.ogg", "@/out.mp4"}, nullptr, "missing.ogg"},
      {"music of no known format", {"--music", "@/notes.ogg", "@/out.mp4"}, nullptr, "not a format nani plays"},
      {"output folder missing", {"--music", "@/track.ogg", "@/no/such/out.mp4"}, nullptr, "no/such/out.mp4"},
      {"output is a folder", {"--music", "@/track.ogg", "@/folder.mp4"}, nullptr, "it is a folder"},
      {"frames into a file", {"--music", "@/track.ogg", "--frames", "@/plain"}, nullptr, "not a folder"},
      {"no ffmpeg", {"--music", "@/track.ogg", "@/out.mp4"}, "", "ffmpeg was not found"},
      {"ffmpeg refuses at once",
       {"--music", "@/track.ogg", "@/out.mp4"},
       "echo 'Unknown encoder libx264' >&2; exit 1",
       "Unknown encoder libx264"},
      {"ffmpeg stops early",
       {"--music", "@/track.ogg", "@/out.mp4"},
       "head -c 5000000 >/dev/null; echo 'No space left on device' >&2; exit 3",
       "status 3: No space left"},
      {"ffmpeg fails at the end",
       {"--music", "@/track.ogg", "@/out.mp4"},
       "cat >/dev/null; echo 'muxing failed' >&2; exit 1",
       "muxing failed"},
      {"ffmpeg killed",
       {"--music", "@/track.ogg", "@/out.mp4"},
       "head -c 100 >/dev/null; kill -9 $$",
       "killed by signal 9"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {tool, "--seconds", "1", "--fps", "10"};
    for (std::string arg : c.args) {
      if (arg[0] == '@') arg = dir + arg.substr(1);
      argv.push_back(arg);
    }
    std::vector<std::string> env;
    if (c.encoder && !*c.encoder)
      env.push_back("PATH=" + dir + "/nowhere");
    else if (c.encoder)
      env.push_back(fakeEncoder(c.encoder));
    const std::vector<std::string> before = captureListDir(dir);
    const RunResult run = runCapture(argv, env);
    EXPECT_EQ(run.exitCode(), 1) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(contains(run.err, "nani-capture: ")) << run.err;
    EXPECT_EQ(captureListDir(dir), before);
    EXPECT_EQ(captureListDir(dir + "/folder.mp4"), std::vector<std::string>{});
  }
}

TEST_F(CaptureTool, RejectsBadOptions) {
  const std::vector<std::vector<std::string>> cases = {
      {"--fps", "0", "out.mp4"},
      {"--fps", "sixty", "out.mp4"},
      {"--fps", "1001", "out.mp4"},
      {"--seconds", "-1", "out.mp4"},
      {"--seconds", "0", "out.mp4"},
      {"--seconds", "1e3", "out.mp4"},
      {"--crf", "52", "out.mp4"},
      {"--preset", "quick", "out.mp4"},
      {"--music"},
      {},
      {"a.mp4", "b.mp4"},
      {"--frames", "f", "out.mp4"},
      {"--speed", "2", "out.mp4"},
      {"--scale", "3", "out.mp4"},
      {"--scale", "0", "out.mp4"},
      {"--master", "--scale", "2", "out.mkv"},
      {"--master", "--crf", "0", "out.mkv"},
      {"--crf", "20", "--raw", "r"},
      {"--master", "--frames", "f"},
      {"--scale", "1", "--raw", "r"},
      {"out.avi"},
      {"out"},
      {"out.mp4.part"},
      {"--master", "out.webm"},
  };
  for (const std::vector<std::string>& args : cases) {
    std::vector<std::string> argv = {tool};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult run = runCapture(argv, {}, dir);
    EXPECT_EQ(run.exitCode(), 2) << argv.size();
    // The mistake and one usage line, not the whole help.
    const std::vector<std::string> shown = lines(run.err);
    ASSERT_EQ(shown.size(), 2u) << run.err;
    EXPECT_EQ(shown[0].rfind("nani-capture: ", 0), 0u) << run.err;
    EXPECT_EQ(shown[1].rfind("usage: nani-capture ", 0), 0u) << run.err;
  }
  EXPECT_EQ(captureListDir(dir), std::vector<std::string>{"track.ogg"});
}

// Music named where the output goes: the mistake says how music is named.
TEST_F(CaptureTool, MusicAsAnOperandGetsAHint) {
  const RunResult run = runCapture({tool, "song.mp3", "out.mp4"}, {}, dir);
  EXPECT_EQ(run.exitCode(), 2);
  EXPECT_TRUE(contains(run.err, "music is named with --music: --music 'song.mp3' 'out.mp4'")) << run.err;
}

bool waitForExit(pid_t pid, int* status, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// Ctrl-C during a long capture: exit 130 and nothing kept, neither a video
// nor its temporary file, nor a part of a frame sequence; the encoder is gone
// (the stand-in would otherwise linger for half a minute after its input
// closes).
TEST_F(CaptureTool, InterruptStopsCleanly) {
  const std::string env = fakeEncoder("echo $$ > '" + dir + "/encoder.pid'; cat >/dev/null; exec sleep 30");
  struct Case {
    const char* name;
    std::vector<std::string> output;
    std::string startedWhen;  // a file that shows frames are flowing ("*": in the hidden work folder)
  };
  const Case cases[] = {
      {"video", {dir + "/long.mp4"}, dir + "/encoder.pid"},
      {"frames", {"--frames", dir + "/frames"}, "*/000002.png"},
  };
  auto exists = [&](const std::string& path) {
    if (path[0] != '*') return access(path.c_str(), F_OK) == 0;
    for (const std::string& name : captureListDir(dir))
      if (name.rfind(".nani-", 0) == 0 && access((dir + "/" + name + path.substr(1)).c_str(), F_OK) == 0) return true;
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {tool, "--music", track, "--seconds", "900"};
    argv.insert(argv.end(), c.output.begin(), c.output.end());
    const pid_t pid = captureStart(argv, {env}, dir + "/err.txt");
    ASSERT_GT(pid, 0);
    bool started = false;
    for (int i = 0; i < 2000 && !started; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      started = exists(c.startedWhen);
    }
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGINT);
    int status = 0;
    ASSERT_TRUE(waitForExit(pid, &status, 60));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(contains(captureReadFile(dir + "/err.txt"), "interrupted"));
    unlink((dir + "/err.txt").c_str());
    if (std::string(c.name) == "video") {
      EXPECT_EQ(captureListDir(dir), (std::vector<std::string>{"bin", "encoder.pid", "track.ogg"}));
      const pid_t encoder = std::stoi(captureReadFile(dir + "/encoder.pid"));
      EXPECT_NE(kill(encoder, 0), 0);
      EXPECT_EQ(errno, ESRCH);
      unlink((dir + "/encoder.pid").c_str());
    } else {
      EXPECT_EQ(captureListDir(dir), (std::vector<std::string>{"bin", "track.ogg"}));
    }
  }
}

// Whether a process has ended (a zombie nobody reaped yet counts as ended).
bool processGone(pid_t pid) {
  const std::string stat = captureReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || stat.compare(close, 4, ") Z ") == 0;
}

// The names in `dir` that start with `prefix`, marks (".mark") apart.
std::vector<std::string> temporariesIn(const std::string& dir, const std::string& prefix = ".nani-unfinished-") {
  std::vector<std::string> found;
  for (const std::string& name : captureListDir(dir))
    if (name.rfind(prefix, 0) == 0 && name.find(".mark") == std::string::npos) found.push_back(name);
  return found;
}

void makeOld(const std::string& path) {
  const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), twoMinutesAgo, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// kill -9 takes the encoder along (nothing handles SIGKILL, so the encoder
// has to be told by the kernel) and leaves its marked temporary behind; the
// next run writing into that folder removes such temporaries, files and
// folders of frames, once their marks are a minute old and nobody holds them,
// and nothing else: not the user's own files that look like ours, not a
// temporary without a mark, not one beside a mark copied from another.
TEST_F(CaptureTool, KilledRunTakesItsEncoderAlongAndTheNextRunClearsUp) {
  const std::string env = fakeEncoder("echo $$ > '" + dir + "/encoder.pid'; exec sleep 30");
  const pid_t pid =
      captureStart({tool, "--music", track, "--seconds", "900", dir + "/long.mp4"}, {env}, dir + "/err.txt");
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 2000 && access((dir + "/encoder.pid").c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the pid written in full
  const pid_t encoder = std::stoi(captureReadFile(dir + "/encoder.pid"));
  ASSERT_GT(encoder, 0);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  bool gone = false;
  for (int i = 0; i < 6000 && !gone; ++i) {  // a minute at most: a hang
    gone = processGone(encoder);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the encoder outlived its capture";
  if (!gone) kill(encoder, SIGKILL);
  ASSERT_EQ(temporariesIn(dir).size(), 1u) << "the killed run left no temporary to clear";
  const std::string video = temporariesIn(dir)[0];
  const std::string mark = captureReadFile(dir + "/" + video + ".mark");
  ASSERT_FALSE(mark.empty());

  // A run killed while writing frames leaves its folder of them.
  const pid_t frames =
      captureStart({tool, "--music", track, "--seconds", "900", "--frames", dir + "/frames"}, {}, dir + "/err.txt");
  ASSERT_GT(frames, 0);
  std::string folder;
  for (int i = 0; i < 2000 && folder.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : temporariesIn(dir))
      if (name != video && access((dir + "/" + name + "/000002.png").c_str(), F_OK) == 0) folder = name;
  }
  kill(frames, SIGKILL);
  ASSERT_EQ(waitpid(frames, &status, 0), frames);
  ASSERT_FALSE(folder.empty());

  // A live run holds its temporary.
  const pid_t live =
      captureStart({tool, "--music", track, "--seconds", "900", dir + "/live.mp4"}, {env}, dir + "/live-err.txt");
  ASSERT_GT(live, 0);
  std::string held;
  for (int i = 0; i < 2000 && held.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : temporariesIn(dir))
      if (name != video && name != folder && access((dir + "/" + name + ".mark").c_str(), F_OK) == 0) held = name;
  }
  ASSERT_FALSE(held.empty());

  // The user's own files, some named like ours.
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-backup", "mine", false));
  ASSERT_EQ(mkdir((dir + "/.nani-config").c_str(), 0777), 0);
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-config/settings.ini", "mine", false));
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-Frame1", "mine", false));
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-unfinished-NoMark", "mine", false));
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-unfinished-Copied", "mine", false));
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-unfinished-Copied.mark", mark, false));
  // A mark whose temporary is gone (a run killed just after moving its
  // output into place) is ours alone.
  ASSERT_TRUE(captureWriteFile(dir + "/.nani-unfinished-Gone00.mark", mark, false));
  const std::vector<std::string> old = {video,
                                        video + ".mark",
                                        folder + "/000001.png",
                                        held,
                                        held + ".mark",
                                        ".nani-backup",
                                        ".nani-config",
                                        ".nani-config/settings.ini",
                                        ".nani-Frame1",
                                        ".nani-unfinished-NoMark",
                                        ".nani-unfinished-Copied",
                                        ".nani-unfinished-Copied.mark",
                                        ".nani-unfinished-Gone00.mark"};
  for (const std::string& name : old) makeOld(dir + "/" + name);

  struct Case {
    std::string name;
    bool staysAfter;
  };
  const Case cases[] = {
      {video, false},
      {video + ".mark", false},
      {folder, true},
      {folder + ".mark", true},  // the mark is not a minute old yet
      {held, true},
      {held + ".mark", true},
      {".nani-backup", true},
      {".nani-config", true},
      {".nani-Frame1", true},
      {".nani-unfinished-NoMark", true},
      {".nani-unfinished-Copied", true},
      {".nani-unfinished-Copied.mark", true},
      {".nani-unfinished-Gone00.mark", false},
  };
  ASSERT_EQ(runCapture({tool, "--music", track, "--seconds", "1", "--raw", dir + "/next.raw"}).exitCode(), 0);
  std::vector<std::string> after = captureListDir(dir);
  for (const Case& c : cases)
    EXPECT_EQ(std::find(after.begin(), after.end(), c.name) != after.end(), c.staysAfter) << c.name;
  EXPECT_EQ(captureReadFile(dir + "/.nani-config/settings.ini"), "mine");

  // Once its mark is a minute old too, the folder of frames goes, files and all.
  makeOld(dir + "/" + folder + ".mark");
  ASSERT_EQ(runCapture({tool, "--music", track, "--seconds", "1", "--raw", dir + "/next.raw"}).exitCode(), 0);
  after = captureListDir(dir);
  EXPECT_EQ(std::find(after.begin(), after.end(), folder), after.end());
  EXPECT_EQ(std::find(after.begin(), after.end(), folder + ".mark"), after.end());
  EXPECT_NE(std::find(after.begin(), after.end(), held), after.end());
  kill(live, SIGKILL);
  waitpid(live, &status, 0);
}

// On a terminal the progress line shows frames, show time, speed and time left.
TEST_F(CaptureTool, ShowsProgressOnATerminal) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(tool.c_str(), tool.c_str(), "--music", track.c_str(), "--seconds", "20", "--raw", "/dev/null",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string shown;
  char buffer[4096];
  ssize_t n;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, size_t(n));
  close(terminal);
  int status = 0;
  ASSERT_TRUE(waitForExit(pid, &status, 60));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_TRUE(contains(shown, "\r[########################] 1200/1200 frames  0:20.0/0:20.0  ")) << shown;
  EXPECT_TRUE(contains(shown, "x real time  0:00 left")) << shown;
  // No size for a device: what went into it is not kept.
  EXPECT_TRUE(contains(shown, "\r\nwrote /dev/null: 1200 frames, 20.0 s\r\n")) << shown;
}

}  // namespace
