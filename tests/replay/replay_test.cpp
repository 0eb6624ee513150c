/*
 * Runs the replay tool as a child process through the shell and checks its output files and exit
 * status. The Replay fixture gives each test an empty work folder, and run builds a quoted command
 * line that sends stderr to a file in that folder. Tests compare frame and state files by FNV-1a
 * hash, parse the state file line by line, and read the PNG back with libpng. They also snapshot
 * the folder before and after a run to show that failed runs leave it untouched. Exit status 2
 * marks refused input or options, 1 a failed write, and 0 success; folder listings skip stderr
 * because every run rewrites it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns the file's bytes unchanged; a file that cannot be opened gives an empty string rather
// than an exception, and the checks that follow then fail on size or hash.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// FNV-1a, 64 bits: enough to pin a file's exact bytes in a test.
uint64_t fnv1a(const std::string& bytes) {
  // Xoring each byte before multiplying is the 1a order; the two constants are FNV's 64-bit offset
  // basis and prime.
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

// Wraps s in single quotes for the shell and turns each ' into '\'' (close, escaped quote,
// reopen), so a path with spaces or quotes reaches the tool as one argument; a'b becomes 'a'\''b'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// status is the tool's exit code, or -1 when the shell did not exit normally; err is everything
// written to stderr.
struct Result {
  int status;
  std::string err;
};

// Each test works in its own empty folder.
struct Replay : ::testing::Test {
  fs::path dir;
  // The folder is REPLAY_WORK/<suite>.<test>, wiped and remade so leftovers from an earlier run
  // can neither satisfy nor fail the file checks.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(REPLAY_WORK) / (std::string(info->test_suite_name()) + "." + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // prefix is shell text placed before the tool, which lets a ulimit apply to this one command.
  // Stderr goes to a file so that one system() call does everything, and the file is read back
  // after the child has ended.
  Result run(const std::vector<std::string>& args, const std::string& prefix = "") {
    std::string cmd = prefix + quoted(REPLAY_TOOL);
    for (const auto& a : args) cmd += " " + quoted(a);
    cmd += " 2> " + quoted((dir / "stderr").string());
    // system returns a wait status, which WIFEXITED and WEXITSTATUS unpack.
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(dir / "stderr")};
  }
  std::string write(const std::string& name, const std::string& text) {
    const fs::path p = dir / name;
    // The temporary ofstream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Lists entries in the work folder other than stderr and the given names, in directory order.
  // Tests compare the result with an empty vector to show that a run created nothing else; the
  // default empty keep2 matches no real entry.
  std::vector<std::string> filesBesides(const std::string& keep1, const std::string& keep2 = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      if (n != "stderr" && n != keep1 && n != keep2) names.push_back(n);
    }
    return names;
  }
};

const std::string golden = std::string(REPLAY_DATA) + "/golden.trace";

}  // namespace

TEST_F(Replay, GoldenRunsGiveTheRecordedFrameAndState) {
  // The recorded values were checked against a separate model of the effect
  // before they were written down here.
  struct Case {
    std::vector<std::string> size;
    uint64_t frame, state;
    size_t frameBytes;
  };
  // Without --size the frame is 1024 x 768 at 4 bytes a pixel, 3,145,728 bytes; the odd 317 x 211
  // gives 267,548 bytes.
  const Case cases[] = {
      {{}, 0x7bc6c1272c0fc6a3u, 0xd8a741f606aadd40u, 1024u * 768 * 4},
      {{"--size", "317x211"}, 0xed293c9429da899bu, 0xa9c8d2ea1f7a728bu, 317u * 211 * 4},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.size;
    // The size options lead and the trace and outputs follow, so the cases differ only in their
    // leading arguments; both write the same two files, each run replacing the last one's.
    for (std::string a :
         {golden, std::string("--frame"), (dir / "f.raw").string(), std::string("--state"), (dir / "s.txt").string()})
      args.push_back(a);
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string frame = readFile(dir / "f.raw");
    EXPECT_EQ(frame.size(), c.frameBytes);
    // On a mismatch the actual hash is printed in hex, ready to compare with the recorded one.
    EXPECT_EQ(fnv1a(frame), c.frame) << std::hex << fnv1a(frame);
    EXPECT_EQ(fnv1a(readFile(dir / "s.txt")), c.state) << std::hex << fnv1a(readFile(dir / "s.txt"));
  }
}

TEST_F(Replay, StateFileListsEveryFieldInOrder) {
  // Two frames of loud shaded drift at 40 x 30.
  const std::string trace = write("t.trace", "0 0.5 0.1\n0 0.5 0.1\n");
  const Result r =
      run({"--size", "40x30", trace, "--frame", (dir / "f.raw").string(), "--state", (dir / "s.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::ifstream in(dir / "s.txt");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Ten named fields come first, then one line for each of the 1000 segments that segmentCount
  // reports.
  ASSERT_EQ(lines.size(), 10u + 1000u);
  const char* keys[] = {"width",  "height",       "fadeRows",  "fadeRowLength", "segmentCount",
                        "shaded", "jitterBudget", "intensity", "fadeThreshold", "random"};
  // Only the key before the first space is compared here, for all ten lines; values are checked
  // below where they are known.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), keys[i]);
  EXPECT_EQ(lines[0], "width 40");
  EXPECT_EQ(lines[1], "height 30");
  EXPECT_EQ(lines[2], "fadeRows 30");
  EXPECT_EQ(lines[3], "fadeRowLength 40");
  EXPECT_EQ(lines[4], "segmentCount 1000");
  // 0.1f * 3 + 0.5 * 2 in double, stored as a float, printed exactly.
  char expected[64];
  // Built the same way as the tool's line, %a renders the value bit-exactly, so a difference in
  // the last bit of how intensity is summed or stored fails the comparison.
  snprintf(expected, sizeof expected, "intensity %a", static_cast<double>(static_cast<float>(0.1f * 3.0 + 1.0)));
  EXPECT_EQ(lines[7], expected);
  // rfind at position 0 checks only the prefix: the threshold must be printed in %a form too.
  EXPECT_EQ(lines[8].rfind("fadeThreshold 0x", 0), 0u);
  // Offset 14 skips "fadeThreshold " (13 letters and a space), leaving the hex number for strtod.
  EXPECT_GT(std::strtod(lines[8].c_str() + 14, nullptr), 0.5);  // loud frames faded
  // The generator state: plain decimal, 32 bits.
  char* end = nullptr;
  // Offset 7 skips "random ". Base 10 stops at an x, so a hex form leaves end short of the
  // string's end and fails the next check.
  const unsigned long long random = std::strtoull(lines[9].c_str() + 7, &end, 10);
  EXPECT_EQ(*end, '\0') << lines[9];
  // strtoull also accepts leading spaces and a sign, so the first character after the key must
  // itself be a digit.
  EXPECT_TRUE(lines[9].size() > 7 && lines[9][7] >= '0' && lines[9][7] <= '9') << lines[9];
  // strtoull reads up to 64 bits; the state must fit in 32.
  EXPECT_LE(random, 0xFFFFFFFFull);
  for (int i = 0; i < 1000; ++i) {
    std::istringstream l(lines[10 + i]);
    std::string word, x0, y0, x1, y1;
    int index = -1;
    // On a short line the later strings stay empty, and the prefix check below fails for them.
    l >> word >> index >> x0 >> y0 >> x1 >> y1;
    EXPECT_EQ(word, "segment");
    EXPECT_EQ(index, i);
    for (const std::string& v : {x0, y0, x1, y1}) {
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      // Each coordinate must be hex floating point, with or without a minus sign, and strtod must
      // read all of it.
      EXPECT_TRUE(v.rfind("0x", 0) == 0 || v.rfind("-0x", 0) == 0) << v;
      EXPECT_EQ(*end, '\0') << v;
      // Rounding through float and back must change nothing, so each printed value is one a float
      // holds exactly.
      EXPECT_EQ(static_cast<double>(static_cast<float>(d)), d) << "not a float: " << v;
    }
  }
}

TEST_F(Replay, PngHoldsTheSamePixelsAsTheRawFrame) {
  const Result r = run({"--size", "64x48", golden, "--frame", (dir / "f.raw").string(), "--state",
                        (dir / "s.txt").string(), "--png", (dir / "f.png").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string raw = readFile(dir / "f.raw");
  ASSERT_EQ(raw.size(), 64u * 48 * 4);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // libpng's simplified API: begin reads only the header into image, and finish reads the pixels.
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "f.png").c_str())) << image.message;
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 48u);
  // The tool's PNG must be stored as 8-bit RGB without alpha.
  EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
  // Setting the format before finish makes libpng deliver three bytes a pixel in R G B order.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means packed rows; a background and a colormap are needed only for alpha or
  // palette output.
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  int differing = 0, lit = 0;
  for (size_t i = 0; i < 64u * 48; ++i) {
    const auto* b = reinterpret_cast<const unsigned char*>(raw.data()) + 4 * i;  // B G R 0
    // A pixel differs if its raw bytes, swapped from B G R into R G B, do not match the PNG's, or
    // if its fourth raw byte is not zero.
    if (rgb[3 * i] != b[2] || rgb[3 * i + 1] != b[1] || rgb[3 * i + 2] != b[0] || b[3] != 0) ++differing;
    if (b[0] | b[1] | b[2]) ++lit;
  }
  EXPECT_EQ(differing, 0);
  // lit rules out an empty pass: two all-black images would agree everywhere.
  EXPECT_GT(lit, 0);
}

TEST_F(Replay, BadInputExitsWithStatus2AndWritesNothing) {
  struct Case {
    const char* what;
    std::string trace;                   // contents of t.trace, when used
    std::vector<std::string> args;       // TRACE: t.trace, DIR: the work folder, MISSING: a file not there
    std::string message;                 // must appear on stderr
    std::vector<std::string> tail = {};  // arguments after the output options
  };
  const Case cases[] = {
      {"two fields", "0 1 2\n\n1 0.5\n", {"TRACE"}, "t.trace:3: too few fields"},
      {"four fields", "# c\n1 0.5 0.5 7\n", {"TRACE"}, "t.trace:2: too many fields"},
      {"trailing comment", "1 0.5 0.5 # c\n", {"TRACE"}, "t.trace:1: too many fields"},
      {"mode not a number", "x 0 0\n", {"TRACE"}, "t.trace:1: MODE is not a decimal integer: 'x'"},
      {"mode in hex", "0x1 0 0\n", {"TRACE"}, "t.trace:1: MODE is not a decimal integer"},
      {"mode fractional", "1.5 0 0\n", {"TRACE"}, "t.trace:1: MODE is not a decimal integer"},
      {"mode above int32", "2147483648 0 0\n", {"TRACE"}, "t.trace:1: MODE is outside the signed 32-bit range"},
      {"mode below int32", "-2147483649 0 0\n", {"TRACE"}, "t.trace:1: MODE is outside"},
      {"mode beyond int64", "99999999999999999999 0 0\n", {"TRACE"}, "t.trace:1: MODE is outside"},
      {"S12 junk", "0 0.5x 0\n", {"TRACE"}, "t.trace:1: S12 is not a number: '0.5x'"},
      {"S500 junk", "0 0 abc\n", {"TRACE"}, "t.trace:1: S500 is not a number: 'abc'"},
      {"S500 empty hex", "0 0 0x\n", {"TRACE"}, "t.trace:1: S500 is not a number"},
      {"NUL inside a field", std::string("0 0.5\0 1\n", 9), {"TRACE"}, "t.trace:1: S12 is not a number: '0.5\\x00'"},
      {"bad line after good ones", "0 0 0\n1 0 0\n2 0 0\n3 0 zz\n", {"TRACE"}, "t.trace:4:"},
      {"missing trace file", "", {"MISSING"}, "nonexistent.trace': No such file"},
      {"trace is a folder", "", {"DIR"}, "cannot read 'DIR': it is a folder, not a regular file"},
      {"line without end", std::string(1025, '#'), {"TRACE"}, "t.trace:1: line is too long (at most 1024 bytes)"},
      {"no trace", "", {}, "no TRACE"},
      {"two traces", "0 0 0\n", {"TRACE", "TRACE"}, "more than one TRACE"},
      {"unknown option", "0 0 0\n", {"TRACE", "--fast"}, "unknown option '--fast'"},
      {"size zero", "0 0 0\n", {"--size", "0x5", "TRACE"}, "--size"},
      {"size negative", "0 0 0\n", {"--size", "-4x5", "TRACE"}, "--size"},
      {"size junk", "0 0 0\n", {"--size", "4x5y", "TRACE"}, "--size"},
      {"size no x", "0 0 0\n", {"--size", "45", "TRACE"}, "--size"},
      {"size empty side", "0 0 0\n", {"--size", "x5", "TRACE"}, "--size"},
      {"size overflowing", "0 0 0\n", {"--size", "99999999999999999999x1", "TRACE"}, "--size"},
      {"size beyond int32 area", "0 0 0\n", {"--size", "65536x65536", "TRACE"}, "too large"},
      {"size a side too large", "0 0 0\n", {"--size", "268435456x1", "TRACE"}, "each side at most 8192"},
      {"size just too large", "0 0 0\n", {"--size", "8192x8193", "TRACE"}, "each side at most 8192"},
      {"size without value", "0 0 0\n", {"TRACE"}, "--size needs a value", {"--size"}},
      {"size eating an option", "0 0 0\n", {"TRACE", "--size"}, "--size must be WxH"},
  };
  for (const Case& c : cases) {
    // The folder is rebuilt for each case so that one case's files cannot hide another's
    // leftovers.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string trace = write("t.trace", c.trace);
    // TRACE, DIR and MISSING become real paths; any other argument passes through unchanged.
    auto expand = [&](const std::string& a) {
      return a == "TRACE"     ? trace
             : a == "DIR"     ? dir.string()
             : a == "MISSING" ? (dir / "nonexistent.trace").string()
                              : a;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(expand(a));
    // All three outputs are asked for every time, so the final check shows that none of them was
    // created.
    for (std::string a : {std::string("--frame"), (dir / "f.raw").string(), std::string("--state"),
                          (dir / "s.txt").string(), std::string("--png"), (dir / "f.png").string()})
      args.push_back(a);
    // tail goes after the outputs, which lets --size be the very last argument with no value after
    // it.
    for (const auto& a : c.tail) args.push_back(a);
    const Result r = run(args);
    EXPECT_EQ(r.status, 2) << c.what;
    std::string message = c.message;
    // Only the first DIR is replaced, with the folder path that the tool echoes back.
    if (const size_t at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, dir.string());
    EXPECT_NE(r.err.find(message), std::string::npos) << c.what << ": " << r.err;
    // Only t.trace may remain: a refused run leaves no output and no temporary file.
    EXPECT_EQ(filesBesides("t.trace"), std::vector<std::string>{}) << c.what;
  }
}

// --frame and --state are both required; each run names the one it lacks, and neither run writes
// anything.
TEST_F(Replay, MissingOutputOptionsAreRefused) {
  const std::string trace = write("t.trace", "0 0 0\n");
  const Result noFrame = run({trace, "--state", (dir / "s.txt").string()});
  EXPECT_EQ(noFrame.status, 2);
  EXPECT_NE(noFrame.err.find("--frame"), std::string::npos) << noFrame.err;
  const Result noState = run({trace, "--frame", (dir / "f.raw").string()});
  EXPECT_EQ(noState.status, 2);
  EXPECT_NE(noState.err.find("--state"), std::string::npos) << noState.err;
  EXPECT_EQ(filesBesides("t.trace"), std::vector<std::string>{});
}

// Status 1, not 2: the arguments are valid, but the state file's folder does not exist. The
// frame's path is fine, yet the frame must not be left behind either.
TEST_F(Replay, UnwritableOutputLeavesNothingBehind) {
  const std::string trace = write("t.trace", "0 0.5 0.1\n");
  const Result r = run({"--size", "8x8", trace, "--frame", (dir / "f.raw").string(), "--state",
                        (dir / "no-such-folder" / "s.txt").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot write '" + (dir / "no-such-folder" / "s.txt").string() + "': No such file"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(filesBesides("t.trace"), std::vector<std::string>{});
}

// Comment and blank lines give zero frames, so the default 1024 x 768 frame is all zero bytes,
// while the state still holds the seeded segments.
TEST_F(Replay, EmptyTraceWritesTheSeededWeb) {
  const std::string trace = write("t.trace", "# nothing\n\n");
  const Result r = run({trace, "--frame", (dir / "f.raw").string(), "--state", (dir / "s.txt").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string frame = readFile(dir / "f.raw");
  EXPECT_EQ(frame, std::string(1024u * 768 * 4, '\0'));
  const std::string state = readFile(dir / "s.txt");
  // Segment 999 is seeded from the run's first four draws; 4000 draws taken.
  EXPECT_NE(state.find("segment 999 0x1.48p+0 0x1.b0d2p+8 0x1.8bep+7 0x1.368cp+9\n"), std::string::npos);
  // The exact text pins the generator's state after the seeding draws, so any change to their
  // order or count shows here.
  EXPECT_NE(state.find("random 4059998497\n"), std::string::npos) << state.substr(0, 200);
}

namespace {

// What a folder holds: each name with its kind and, for regular files, bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  // Regular files map to their bytes and anything else to its file-type bits, so a FIFO or device
  // node replaced by a regular file shows as a change. lstat does not follow links, and an entry
  // that vanishes mid-listing is skipped.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "stderr") continue;
    struct stat info;
    if (lstat(e.path().c_str(), &info) != 0) continue;
    files[name] =
        S_ISREG(info.st_mode) ? "file:" + readFile(e.path()) : "special " + std::to_string(info.st_mode & S_IFMT);
  }
  return files;
}

}  // namespace

// Whatever the outputs are, the user's files stay as they were unless the run
// succeeds and replaces them, and no temporary file is left.
TEST_F(Replay, UsersFilesStayIntact) {
  // mknod needs root to make device nodes, so the cases that need one are skipped otherwise.
  const bool root = geteuid() == 0;
  auto device = [](const fs::path& path, int minor) {
    // Character devices of major 1: minors 3, 5 and 7 are the Linux null, zero and full devices
    // used below.
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << strerror(errno);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> setUp;
    std::vector<std::string> args;  // "@" the folder, TRACE a two-frame trace, LIMIT=N: ulimit -f N
    int status;
    std::string message;
    std::function<void(const fs::path&)> check = nullptr;
    bool needsRoot = false;
  };
  // Gives both default outputs known earlier contents, which a failed run must leave in place.
  auto older = [this](const fs::path&) {
    write("f.raw", "older frame");
    write("s.txt", "older state");
  };
  // An empty --frame value counts as a missing one. LIMIT=8 caps file size at 8 blocks, far below
  // the 64 x 64 x 4 = 16,384-byte frame, so the write fails with "File too large". Writing to the
  // full device fails with "No space left on device". The last case shows that a successful run
  // does replace earlier outputs.
  const Case cases[] = {
      {"one output cannot be made",
       older,
       {"--frame", "@/f.raw", "--state", "@/nowhere/s.txt"},
       1,
       "cannot write '@/nowhere/s.txt': No such file or directory"},
      {"one file named two ways",
       older,
       {"--frame", "@/f.raw", "--state", "@/./f.raw"},
       2,
       "--frame, --state and --png must name different files"},
      {"two names of one file",
       [&](const fs::path& d) {
         older(d);
         // A hard link gives one file two names, which a comparison of paths alone would miss.
         fs::create_hard_link(d / "f.raw", d / "g.raw");
       },
       {"--frame", "@/f.raw", "--state", "@/g.raw"},
       2,
       "--frame, --state and --png must name different files"},
      {"an output over the trace",
       older,
       {"--frame", "@/f.raw", "--state", "TRACE"},
       2,
       "an output names the trace itself"},
      {"an empty name", older, {"--frame", "", "--state", "@/s.txt"}, 2, "--frame needs a value"},
      {"a file-size limit",
       older,
       {"LIMIT=8", "--size", "64x64", "--frame", "@/f.raw", "--state", "@/s.txt"},
       1,
       "cannot write '@/f.raw': File too large"},
      {"the PNG into a full device",
       [&](const fs::path& d) {
         older(d);
         device(d / "full", 7);
       },
       {"--frame", "@/f.raw", "--state", "@/s.txt", "--png", "@/full"},
       1,
       "cannot write '@/full': No space left on device",
       nullptr,
       true},
      {"the frame into a device",
       [&](const fs::path& d) { device(d / "null", 3); },
       {"--frame", "@/null", "--state", "@/s.txt"},
       0,
       "",
       [](const fs::path& d) {
         // A device output is written in place rather than replaced, so the run succeeds and the
         // node survives as a character device.
         EXPECT_EQ(readFile(d / "s.txt").rfind("width 8\n", 0), 0u);
         EXPECT_TRUE(fs::is_character_file(d / "null"));
       },
       true},
      {"the trace is a FIFO",
       [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "t.fifo").c_str(), 0666), 0); },
       {"@/t.fifo", "--frame", "@/f.raw", "--state", "@/s.txt"},
       2,
       "cannot read '@/t.fifo': it is a FIFO, not a regular file"},
      {"the trace is a device",
       [&](const fs::path& d) { device(d / "zero", 5); },
       {"@/zero", "--frame", "@/f.raw", "--state", "@/s.txt"},
       2,
       "cannot read '@/zero': it is a character device, not a regular file",
       nullptr,
       true},
      {"older outputs replaced",
       older,
       {"--frame", "@/f.raw", "--state", "@/s.txt"},
       0,
       "",
       [](const fs::path& d) {
         // 8 x 8 is the size the loop inserts when a case gives none.
         EXPECT_EQ(readFile(d / "f.raw").size(), 8u * 8 * 4);
         EXPECT_EQ(readFile(d / "s.txt").rfind("width 8\n", 0), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      printf("skipped '%s': making a device node needs root\n", c.name);
      continue;
    }
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The trace is written before setUp, so the hard links and device nodes made there sit beside
    // it and are all in the snapshot.
    const std::string trace = write("t.trace", "0 0.5 0.1\n1 0 0\n");
    if (c.setUp) c.setUp(dir);
    const auto before = snapshot(dir);
    std::vector<std::string> args;
    std::string prefix;
    bool traceGiven = false;
    for (std::string a : c.args) {
      // LIMIT= becomes a shell prefix, so the limit applies only to the shell that runs the tool,
      // not to the test.
      if (a.rfind("LIMIT=", 0) == 0) {
        prefix = "ulimit -f " + a.substr(6) + "; ";
        continue;
      }
      if (a == "TRACE") a = trace;
      // @ stands for the folder. A path naming the FIFO or the zero device is the case's own
      // trace, so the default trace is not added.
      if (!a.empty() && a[0] == '@') {
        a = dir.string() + a.substr(1);
        traceGiven = traceGiven || a.find(".fifo") != std::string::npos || a.find("/zero") != std::string::npos;
      }
      args.push_back(a);
    }
    if (!traceGiven) args.insert(args.begin(), trace);
    // --size 8x8 goes in front unless the case sets a size of its own.
    if (std::find(args.begin(), args.end(), "--size") == args.end()) {
      args.insert(args.begin(), "8x8");
      args.insert(args.begin(), "--size");
    }
    const Result r = run(args, prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string message = c.message;
    // Every @ in the message is replaced, because some messages name the folder more than once.
    for (size_t at; (at = message.find('@')) != std::string::npos;) message.replace(at, 1, dir.string());
    if (message.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      // Errors are prefixed with the program name, nani-replay.
      EXPECT_NE(r.err.find("nani-replay: " + message), std::string::npos) << r.err;
    }

    const auto after = snapshot(dir);
    // After a failure, every earlier entry must keep its kind and bytes; a missing one compares as
    // "(gone)".
    for (const auto& [name, content] : before)
      if (c.status != 0) {
        EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", content) << name;
      }
    for (const auto& [name, content] : after) {
      // Temporaries begin with .nani-, and none may remain after any run, successful or not.
      EXPECT_EQ(name.rfind(".nani-", 0), std::string::npos) << "temporary left: " << name;
      if (c.status != 0) {
        // A failed run may create no entry at all.
        EXPECT_TRUE(before.count(name)) << "new after a failure: " << name;
      }
    }
    if (c.check) c.check(dir);
  }
}

// The frame streams into a FIFO that something reads; the FIFO stays one.
TEST_F(Replay, FrameIntoAFifoReachesItsReader) {
  const std::string trace = write("t.trace", "0 0.5 0.1\n");
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  size_t bytes = 0;
  std::thread reader([&] {
    // open blocks until the tool opens the FIFO for writing, and the read loop ends when the tool
    // closes it.
    const int fd = open(pipe.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t n;
    while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes += size_t(n);
    if (fd >= 0) close(fd);
  });
  const Result r = run({"--size", "16x16", trace, "--frame", pipe.string(), "--state", (dir / "s.txt").string()});
  // Joined only after run returns, because the tool's own open of the FIFO blocks until this
  // reader exists.
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  // 16 x 16 x 4 = 1,024 bytes must arrive, and the path must still be a FIFO, not a regular file
  // put in its place.
  EXPECT_EQ(bytes, 16u * 16 * 4);
  EXPECT_TRUE(fs::is_fifo(pipe));
}
