// nani-capture and the user's files: whatever the outputs and inputs are,
// nothing the user had is replaced or lost, no temporary file stays, and the
// run either fails with the reason or writes the output it was asked for.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "support.h"

namespace {

// execve in runCapture and captureStart does not search PATH, so the build has to supply this as a
// path to the program itself; it becomes argv[0] of every run.
const std::string tool = NANI_CAPTURE_TOOL;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a folder holds: each name with its kind and, for regular files, bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : captureListDir(dir)) {
    struct stat info;
    const std::string path = dir + "/" + name;
    // lstat rather than stat, so a symbolic link is recorded as itself and never followed; a name
    // that disappears between the listing and lstat is simply left out.
    if (lstat(path.c_str(), &info) != 0) continue;
    // Regular files are compared by their whole content, so one changed byte shows; folders only
    // by their number of entries; anything else by its type bits and device number, which is what
    // proves a device node or FIFO was not swapped for a regular file.
    if (S_ISREG(info.st_mode))
      files[name] = "file:" + captureReadFile(path);
    else if (S_ISDIR(info.st_mode))
      files[name] = "folder of " + std::to_string(captureListDir(path).size());
    else
      files[name] = "special " + std::to_string(info.st_mode & S_IFMT) + " " + std::to_string(info.st_rdev);
  }
  return files;
}

// Reads a FIFO to its end on a thread of its own, counting the bytes.
struct FifoReader {
  explicit FifoReader(const std::string& path) {
    // The thread starts at once and its open blocks until a writer opens the FIFO, so the reader
    // has to exist before the capture runs or the writer's open would block instead.
    thread = std::thread([this, path] {
      const int fd = open(path.c_str(), O_RDONLY);
      char buffer[65536];
      ssize_t n;
      while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes += size_t(n);
      if (fd >= 0) close(fd);
    });
  }
  // Has to be called before the reader is destroyed: a std::thread that is still joinable calls
  // std::terminate in its destructor. Reading bytes after join is ordered after every write the
  // thread made.
  size_t wait() {
    thread.join();
    return bytes;
  }
  std::thread thread;
  size_t bytes = 0;
};

class CaptureSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = captureTestDir("safety");
    ASSERT_TRUE(captureTestTrack(dir + "/song.ogg", 4));
    // Cases that need mknod for a character device are skipped without root, since making one
    // needs that privilege.
    root = geteuid() == 0;
  }
  std::string dir;
  bool root = false;
};

struct Case {
  const char* name;
  std::function<void(const std::string& dir)> setUp;  // makes the user's files
  // Only a leading "@" is replaced, with the case's own folder; a LIMIT= entry is taken out of the
  // arguments and applied through the shell instead.
  std::vector<std::string> args;                      // "@" stands for the folder; LIMIT=N: ulimit -f N
  // The exit status the run must end with: 0 for success, 1 for each refusal in this table.
  int status;
  // On standard error: a failure's message, or on success the last line
  // (ending in "*": its start).
  std::string message;
  std::function<void(const std::string& dir)> check = nullptr;  // of the output
  bool needsRoot = false;
  // Body of a shell script installed as ffmpeg in a folder put first on PATH; null leaves PATH as
  // it is.
  const char* encoder = nullptr;  // stand-in ffmpeg script
};

// Four bytes a pixel, so a raw run of 5 frames must be exactly 5 times this, as the checks below
// require.
const size_t frameBytes = size_t(showWidth) * showHeight * 4;

TEST_F(CaptureSafety, UsersFilesStayIntact) {
  // 255 bytes is NAME_MAX on Linux, so the output's name sits at the limit while the whole path is
  // longer than it.
  const std::string longName(255, 'a');
  auto file = [](const std::string& path, const std::string& text) { ASSERT_TRUE(captureWriteFile(path, text)); };
  auto device = [](const std::string& path, int minor) {
    // On Linux, major 1 with minor 3 or 5 is the memory device behind /dev/null or /dev/zero, so
    // writing into the node discards its bytes.
    ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)), 0) << strerror(errno);
  };
  auto fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); };
  const Case cases[] = {
      {"video over a device",
       [&](auto d) { device(d + "/null.mp4", 3); },
       {"@/null.mp4"},
       1,
       "cannot write '@/null.mp4': it is a character device",
       nullptr,
       true},
      {"video over a FIFO",
       [&](auto d) { fifo(d + "/pipe.mkv"); },
       {"@/pipe.mkv"},
       1,
       "cannot write '@/pipe.mkv': it is a FIFO"},
      {"raw into a device",
       [&](auto d) { device(d + "/null", 3); },
       {"--raw", "@/null"},
       0,
       "wrote @/null: 5 frames, 1.0 s",
       [](const std::string& d) {
         struct stat info;
         // The node must still be a character device: a regular file with that name would mean the
         // tool replaced it instead of writing through it.
         EXPECT_TRUE(lstat((d + "/null").c_str(), &info) == 0 && S_ISCHR(info.st_mode));
       },
       true},
      {"video over its music, named like a video",
       [&](auto d) { ASSERT_EQ(link((d + "/song.ogg").c_str(), (d + "/song.mp4").c_str()), 0); },
       {"--music", "@/song.mp4", "@/song.mp4"},
       1,
       "the output '@/song.mp4' is the music file"},
      {"raw over its music, another spelling",
       nullptr,
       {"--raw", "@/./song.ogg"},
       1,
       "the output '@/./song.ogg' is the music file '@/song.ogg'"},
      {"raw over a hard link to its music",
       [&](auto d) { ASSERT_EQ(link((d + "/song.ogg").c_str(), (d + "/same.ogg").c_str()), 0); },
       {"--raw", "@/same.ogg"},
       1,
       "the output '@/same.ogg' is the music file '@/song.ogg'"},
      {"frames into a folder that holds frames",
       [&](auto d) {
         mkdir((d + "/F").c_str(), 0777);
         file(d + "/F/000000.png", "an older run");
       },
       {"--frames", "@/F"},
       1,
       "cannot write frames to '@/F': it is not empty"},
      {"frames into an empty folder",
       [&](auto d) { mkdir((d + "/F").c_str(), 0750); },
       {"--frames", "@/F"},
       0,
       "wrote @/F: 5 frames, 1.0 s, *",
       [](const std::string& d) {
         EXPECT_EQ(captureListDir(d + "/F").size(), 5u);
         struct stat info;
         ASSERT_EQ(stat((d + "/F").c_str(), &info), 0);
         // The folder the user made keeps its own mode, so the tool has to fill it in place rather
         // than recreating it with another one.
         EXPECT_EQ(info.st_mode & 0777, 0750u);
       }},
      {"raw beyond a file-size limit",
       [&](auto d) { file(d + "/ur.raw", "older"); },
       {"LIMIT=12000", "--raw", "@/ur.raw"},
       1,
       "cannot write '@/ur.raw': File too large"},
      {"frames beyond a file-size limit",
       nullptr,
       {"LIMIT=4", "--frames", "@/G"},
       1,
       "cannot write '@/G/000000.png': File too large"},
      {"ffmpeg says it is done but wrote nothing",
       [&](auto d) { file(d + "/v.mp4", "older"); },
       {"@/v.mp4"},
       1,
       "cannot write '@/v.mp4': nothing was written to it",
       nullptr,
       false,
       "cat >/dev/null; exit 0"},
      {"music is a FIFO",
       [&](auto d) { fifo(d + "/live.ogg"); },
       {"--music", "@/live.ogg", "--raw", "@/o.raw"},
       1,
       "\u201c@/live.ogg\u201d cannot be played: it is a FIFO, not a regular file"},
      {"music is a device",
       [&](auto d) { device(d + "/zero", 5); },
       {"--music", "@/zero", "--raw", "@/o.raw"},
       1,
       "\u201c@/zero\u201d cannot be played: it is a character device, not a regular file",
       nullptr,
       true},
      {"the longest name a folder takes",
       nullptr,
       {"--raw", "@/" + longName},
       0,
       "wrote @/" + longName + ": 5 frames, 1.0 s, 15.7 MB",
       [&](const std::string& d) {
         struct stat info;
         ASSERT_EQ(stat((d + "/" + longName).c_str(), &info), 0);
         // 5 frames from --fps 5 and --seconds 1, each a whole frame of raw pixels.
         EXPECT_EQ(size_t(info.st_size), 5 * frameBytes);
       }},
      {"raw over an older file",
       [&](auto d) { file(d + "/old.raw", "older"); },
       {"--raw", "@/old.raw"},
       0,
       "wrote @/old.raw: 5 frames, 1.0 s, 15.7 MB",
       [](const std::string& d) { EXPECT_EQ(captureReadFile(d + "/old.raw").size(), 5 * frameBytes); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      printf("skipped '%s': making a device node needs root\n", c.name);
      continue;
    }
    // A fresh folder for each case, so one case's leftovers cannot pass or fail another; it is
    // removed when the test ends.
    const std::string d = captureTestDir("case");
    // A hard link, not a copy, so the case folder's song.ogg is the same file as the fixture's,
    // which the hard-link case relies on.
    ASSERT_EQ(link((dir + "/song.ogg").c_str(), (d + "/song.ogg").c_str()), 0);
    if (c.setUp) c.setUp(d);
    // Taken after the case's set-up, so the files it made count as the user's.
    const std::map<std::string, std::string> before = snapshot(d);

    // The case's own music, when it names one, is the only music.
    const bool ownMusic = std::find(c.args.begin(), c.args.end(), "--music") != c.args.end();
    // Every run is 5 frames a second for 1 s, which gives the 5 frames that each summary line
    // expects.
    std::vector<std::string> argv = {tool, "--fps", "5", "--seconds", "1"};
    if (!ownMusic) argv.insert(argv.end(), {"--music", d + "/song.ogg"});
    std::string limit;  // blocks of 512 bytes a file may grow to
    for (std::string arg : c.args) {
      if (arg.rfind("LIMIT=", 0) == 0) {
        limit = arg.substr(6);
        continue;
      }
      if (arg[0] == '@') arg = d + arg.substr(1);
      argv.push_back(arg);
    }
    std::vector<std::string> env;
    if (c.encoder) {
      // The script is written into the fixture folder, not the case folder, so it never shows in
      // the case's snapshot; /usr/bin and /bin stay on PATH for sh and cat.
      mkdir((dir + "/bin").c_str(), 0777);
      ASSERT_TRUE(captureWriteFile(dir + "/bin/ffmpeg", std::string("#!/bin/sh\n") + c.encoder + "\n", true));
      env.push_back("PATH=" + dir + "/bin:/usr/bin:/bin");
    }
    if (!limit.empty()) {
      // ulimit -f counts 512-byte blocks and applies to the shell and then, through exec, to the
      // tool alone; LIMIT=4 allows 2048 bytes. Each argument is single-quoted so names with spaces
      // survive the shell.
      std::string command = "ulimit -f " + limit + "; exec";
      for (const std::string& a : argv) command += " '" + a + "'";
      argv = {"/bin/sh", "-c", command};
    }
    const auto start = std::chrono::steady_clock::now();
    const RunResult run = runCapture(argv, env);
    // A bound on each case, so a run that hangs on a FIFO or device fails here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode(), c.status) << run.err;
    std::string message = c.message;
    ASSERT_FALSE(message.empty());
    // Every "@" is replaced, since messages can name the folder more than once.
    for (size_t at; (at = message.find('@')) != std::string::npos;) message.replace(at, 1, d);
    if (c.status == 0) {
      // Searching from size()-2 skips the output's final newline and finds the one before it. For
      // "a\nwrote x\n" (10 bytes) rfind from 8 gives 1, and last is "wrote x\n".
      const size_t lastLine = run.err.rfind('\n', run.err.size() - 2);
      const std::string last = run.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
      if (message.back() == '*') {
        // A message ending in "*" only has to be how the last line starts, for sizes that cannot
        // be known here.
        EXPECT_EQ(last.rfind(message.substr(0, message.size() - 1), 0), 0u) << run.err;
      } else {
        EXPECT_EQ(last, message + "\n") << run.err;
      }
    } else {
      // A failure's message may sit anywhere on standard error, after the tool's name.
      EXPECT_TRUE(contains(run.err, "nani-capture: " + message)) << run.err;
    }

    // Everything the user had is as it was; on success one name is new or
    // changed, the output; no temporary file is left.
    const std::map<std::string, std::string> after = snapshot(d);
    for (const auto& [name, content] : before) {
      // A changed name is taken as the output only when the run succeeded and the case checks its
      // output; any other change, or a name gone, fails below.
      const bool output = c.status == 0 && c.check && after.count(name) && content != after.at(name);
      if (!output) {
        EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", content) << name;
      }
    }
    for (const auto& [name, content] : after) {
      // Names starting ".nani-" are the tool's work files, and none may remain, whether the run
      // succeeded or failed.
      EXPECT_EQ(name.rfind(".nani-", 0), std::string::npos) << "temporary left: " << name;
      if (!before.count(name)) {
        EXPECT_EQ(c.status, 0) << "new after a failure: " << name;
      }
    }
    if (c.check) c.check(d);
  }
}

// A raw stream goes straight into a FIFO that something reads.
TEST_F(CaptureSafety, RawIntoAFifoReachesItsReader) {
  const std::string pipe = dir + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  FifoReader reader(pipe);
  // 5 frames a second for 2 s, so the reader must count exactly 10 frames.
  const RunResult run = runCapture({tool, "--music", dir + "/song.ogg", "--fps", "5", "--seconds", "2", "--raw", pipe});
  EXPECT_EQ(run.exitCode(), 0) << run.err;
  EXPECT_EQ(reader.wait(), 10 * frameBytes);
  struct stat info;
  ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Two runs into one new folder at once: one wins, the other fails and keeps
// nothing, and the folder holds exactly the winner's frames.
TEST_F(CaptureSafety, ConcurrentFrameRunsNeverMix) {
  const std::string frames = dir + "/F";
  const pid_t longer = captureStart(
      {tool, "--music", dir + "/song.ogg", "--fps", "10", "--seconds", "2", "--frames", frames}, {}, dir + "/a.err");
  // Started while the longer run is already writing, so both aim at the same new folder at once.
  const RunResult shorter =
      runCapture({tool, "--music", dir + "/song.ogg", "--fps", "10", "--seconds", "1", "--frames", frames});
  int status = 0;
  ASSERT_EQ(waitpid(longer, &status, 0), longer);
  ASSERT_TRUE(WIFEXITED(status));
  const int longerCode = WEXITSTATUS(status);
  // Exactly one of the two runs succeeds: the two results must differ.
  EXPECT_NE(longerCode == 0, shorter.exitCode() == 0) << shorter.err << captureReadFile(dir + "/a.err");
  const size_t count = captureListDir(frames).size();
  // 20 frames from 10 a second for 2 s, or 10 for 1 s: the folder holds the winner's count and
  // nothing of the loser's.
  EXPECT_EQ(count, longerCode == 0 ? 20u : 10u);
  const std::string loser = longerCode == 0 ? shorter.err : captureReadFile(dir + "/a.err");
  EXPECT_TRUE(contains(loser, "it is not empty")) << loser;
  for (const std::string& name : captureListDir(dir)) EXPECT_EQ(name.rfind(".nani-", 0), std::string::npos) << name;
}

// Ctrl-C while frames go into a folder the user made: the folder is left
// empty, as it was, and nothing else stays.
TEST_F(CaptureSafety, InterruptedRunLeavesTheFolderAsItWas) {
  const std::string frames = dir + "/F";
  ASSERT_EQ(mkdir(frames.c_str(), 0777), 0);
  const pid_t pid =
      captureStart({tool, "--music", dir + "/song.ogg", "--seconds", "900", "--frames", frames}, {}, dir + "/err.txt");
  ASSERT_GT(pid, 0);
  // Frames are flowing once the hidden work folder holds a few.
  bool started = false;
  // Polls every 10 ms for at most 2000 rounds, about 20 s, until a ".nani-" work folder holds at
  // least three frames.
  for (int i = 0; i < 2000 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : captureListDir(dir))
      if (name.rfind(".nani-", 0) == 0 && captureListDir(dir + "/" + name).size() >= 3) started = true;
  }
  ASSERT_TRUE(started);
  // SIGINT is what Ctrl-C sends to the process.
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is 128 plus SIGINT's number 2, the shells' status for a run ended by that signal.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(contains(captureReadFile(dir + "/err.txt"), "interrupted; nothing was kept"));
  EXPECT_EQ(captureListDir(frames), std::vector<std::string>{});
  // captureListDir sorts its names, so the folder must hold exactly these three.
  EXPECT_EQ(captureListDir(dir), (std::vector<std::string>{"F", "err.txt", "song.ogg"}));
}

}  // namespace
