// What every installed tool does alike on its command line, and the one
// number parser they share.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "nani_names.h"
#include "tool_cli.h"

namespace fs = std::filesystem;

namespace {

// Result of one tool run: `status` is filled only when the child exits normally, so a crash or
// signal leaves -1, and `out`/`err` hold everything it wrote to standard output and error.
struct ToolRun {
  int status = -1;  // exit status, or -1 when the tool did not exit
  std::string out, err;
};

// Reads the whole file as bytes, with no newline translation, so tool output and the manual page
// are compared exactly as written.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs argv in `cwd` with its standard output and error kept apart.
ToolRun run(const std::vector<std::string>& argv, const fs::path& cwd) {
  // Both capture files sit inside `cwd` itself; they are removed again below, which is what lets
  // the tests check that a refused run left `dir` empty.
  const fs::path out = cwd / ".out", err = cwd / ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    // The files are opened before `chdir`, so a relative `cwd` still names the same place; any
    // failure here exits 127, which the caller sees as the tool's status.
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // `execv` does no PATH search: `argv[0]` must be a full path, as the paths taken from
    // NANI_TOOLS are.
    execv(args[0], args.data());
    _exit(127);
  }
  ToolRun result;
  int status = 0;
  // If `fork` fails, `pid` is -1 and no wait happens, so the status stays -1 while the capture
  // files are still read and removed.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = readFile(out);
  result.err = readFile(err);
  fs::remove(out);
  fs::remove(err);
  return result;
}

// NANI_TOOLS is "name=path,name=path": the tools this build made.
std::map<std::string, std::string> builtTools() {
  // Each comma-separated item is split at its first '='; an item with no '=' is skipped, and a
  // repeated name keeps its last path. For example "nani-replay=/b/nani-replay" maps "nani-replay"
  // to "/b/nani-replay".
  std::map<std::string, std::string> tools;
  std::istringstream list(NANI_TOOLS);
  for (std::string item; std::getline(list, item, ',');) {
    const size_t eq = item.find('=');
    if (eq != std::string::npos) tools[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return tools;
}

// Splits at '\n' with no empty entry after a final newline: "a\nb\n" gives two lines, which the
// two-line stderr checks depend on.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

class ToolCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory named by pid keeps concurrent test processes apart, and removing it first clears
    // what an earlier process with the same pid left behind.
    dir = fs::path(testing::TempDir()) / ("nani-tools-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// Each case gives the text, how many fraction digits the result is scaled by, the inclusive range
// and the outcome. For example "2.5" with 6 digits becomes 2500000. "9223372036854775.807" with 3
// digits is exactly INT64_MAX, and ".808" is one past it. "0.0000000" fails because it has more
// fraction digits than allowed, even though they are all zeros.
TEST(ParseDecimal, TakesPlainDecimalsExactlyAndNothingElse) {
  struct Case {
    const char* text;
    int fractionDigits;
    int64_t low, high;
    bool ok;
    int64_t value;
  };
  const int64_t most = INT64_MAX;
  const Case cases[] = {
      {"12", 0, 1, 1000, true, 12},
      {"007", 0, 1, 1000, true, 7},
      {"1000", 0, 1, 1000, true, 1000},
      {"1001", 0, 1, 1000, false, 0},
      {"0", 0, 1, 1000, false, 0},
      {"0", 0, 0, 51, true, 0},
      {"2.5", 6, 1, most, true, 2500000},
      {"0.000001", 6, 1, most, true, 1},
      {"0.0000001", 6, 0, most, false, 0},  // finer than a microsecond
      {"0.0000000", 6, 0, most, false, 0},
      {".5", 3, 0, most, true, 500},
      {"5.", 3, 0, most, true, 5000},
      {"1.5", 0, 0, most, false, 0},
      {"9223372036854775807", 0, 0, most, true, most},
      {"9223372036854775808", 0, 0, most, false, 0},
      {"99999999999999999999999", 0, 0, most, false, 0},
      {"9223372036854775.807", 3, 0, most, true, most},
      {"9223372036854775.808", 3, 0, most, false, 0},
      {"9223372036854776", 3, 0, most, false, 0},
      {"100000000", 6, 1, int64_t{100000000} * 1000000, true, int64_t{100000000} * 1000000},
      {"100000000.000001", 6, 1, int64_t{100000000} * 1000000, false, 0},
      {"", 0, 0, most, false, 0},
      {".", 3, 0, most, false, 0},
      {"+1", 0, 0, most, false, 0},
      {"-1", 0, -5, most, false, 0},
      {" 1", 0, 0, most, false, 0},
      {"1 ", 0, 0, most, false, 0},
      {"1e3", 3, 0, most, false, 0},
      {"0x10", 0, 0, most, false, 0},
      {"1,5", 3, 0, most, false, 0},
      {"sixty", 0, 0, most, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' with " + std::to_string(c.fractionDigits) + " digits");
    // -42 lies outside every case's expected value, so it shows whether a failed parse wrote to
    // the output.
    int64_t value = -42;
    EXPECT_EQ(parseDecimal(c.text, c.fractionDigits, c.low, c.high, &value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : -42);  // untouched on failure
  }
  int64_t value = 0;
  EXPECT_FALSE(parseDecimal(nullptr, 0, 0, 10, &value));
  int whole = -1;
  EXPECT_TRUE(parseWhole("2", 1, 2, &whole));
  EXPECT_EQ(whole, 2);
  EXPECT_FALSE(parseWhole("3", 1, 2, &whole));
  // The out-of-range and too-large calls must both leave `whole` at the 2 stored by the earlier
  // successful parse.
  EXPECT_FALSE(parseWhole("2147483648", 0, INT_MAX, &whole));
  EXPECT_EQ(whole, 2);
}

// Per tool: an option that takes a number, and a value it refuses.
struct ToolCase {
  const char* tool;
  const char* numberOption;
  std::vector<std::string> badNumber;
};

// `badNumber[1]` must be the refused value, because the test looks for it quoted in the error. The
// option in `badNumber` need not be `numberOption`: for nani-track-check it is --window.
const ToolCase toolCases[] = {
    {"nani-replay", "--size", {"--size", "1e3x4", "t.trace"}},
    {"nani-make-track", "--seconds", {"--seconds", "1e3", "t.ogg"}},
    {"nani-make-icon", "--size", {"--size", "0x20", "i.png"}},
    {"nani-track-check", "--fps", {"--window", "-1", "t.ogg"}},
    {"nani-capture", "--fps", {"--seconds", "2,5", "out.mp4"}},
};

TEST_F(ToolCommandLine, HelpVersionAndMistakesAlike) {
  const std::map<std::string, std::string> tools = builtTools();
  // Capture and track-check come with the audio libraries; these always.
  for (const char* always : {"nani-replay", "nani-make-track", "nani-make-icon"})
    ASSERT_TRUE(tools.count(always)) << always << " in " << NANI_TOOLS;
  for (const ToolCase& c : toolCases) {
    if (!tools.count(c.tool)) continue;
    SCOPED_TRACE(c.tool);
    const std::string tool = tools.at(c.tool), name = c.tool;

    const ToolRun help = run({tool, "--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const std::vector<std::string> helpLines = lines(help.out);
    ASSERT_GT(helpLines.size(), 3u) << help.out;
    const std::string usage = helpLines[0];
    // `rfind(x, 0) == 0` is a starts-with test: the first help line must begin "usage: <name> ".
    EXPECT_EQ(usage.rfind("usage: " + name + " ", 0), 0u) << usage;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    const ToolRun shortHelp = run({tool, "-h"}, dir);
    EXPECT_EQ(shortHelp.status, 0);
    EXPECT_EQ(shortHelp.out, help.out);

    for (const char* version : {"--version", "-V"}) {
      const ToolRun v = run({tool, version}, dir);
      EXPECT_EQ(v.status, 0) << version;
      EXPECT_EQ(v.out, name + " " + NANI_VERSION + "\n") << version;
      EXPECT_EQ(v.err, "") << version;
    }

    // A mistake: the mistake, then the one usage line, nothing on standard output.
    struct Mistake {
      std::vector<std::string> args;
      std::string first;  // the whole first line, or "" to check only its start
    };
    // In each mistake, `first` is the exact first stderr line. The bad-number case leaves it empty
    // because its wording differs from tool to tool, so only the name prefix and the usage line
    // are checked for it.
    const Mistake mistakes[] = {
        {{"--no-such-option", "x"}, name + ": unknown option '--no-such-option'"},
        {{"-q", "x"}, name + ": unknown option '-q'"},
        {{"--help=all"}, name + ": unknown option '--help=all'"},
        {{"x", c.numberOption}, name + ": " + c.numberOption + " needs a value"},
        {{c.numberOption, "", "x"}, name + ": " + c.numberOption + " needs a value"},
        {c.badNumber, ""},
    };
    for (const Mistake& m : mistakes) {
      std::vector<std::string> argv = {tool};
      argv.insert(argv.end(), m.args.begin(), m.args.end());
      std::string shown;
      for (const std::string& a : m.args) shown += " '" + a + "'";
      SCOPED_TRACE(shown);
      const ToolRun r = run(argv, dir);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      const std::vector<std::string> errLines = lines(r.err);
      // Exactly two stderr lines: the message, then the same usage line that --help prints first.
      ASSERT_EQ(errLines.size(), 2u) << r.err;
      if (!m.first.empty()) {
        EXPECT_EQ(errLines[0], m.first);
      }
      EXPECT_EQ(errLines[0].rfind(name + ": ", 0), 0u) << errLines[0];
      EXPECT_EQ(errLines[1], usage);
    }
    // The refused number is named in the message.
    const ToolRun bad = run(
        [&] {
          std::vector<std::string> argv = {tool};
          argv.insert(argv.end(), c.badNumber.begin(), c.badNumber.end());
          return argv;
        }(),
        dir);
    EXPECT_NE(bad.err.find("'" + c.badNumber[1] + "'"), std::string::npos) << bad.err;
    // None of the refused runs may create an output file, and `run` has already removed its own
    // capture files.
    EXPECT_TRUE(fs::is_empty(dir));
  }
}

// Options may follow the operand, and "--" makes what follows an operand
// even when it looks like an option.
TEST_F(ToolCommandLine, OptionsInAnyOrderAndDoubleDash) {
  const std::map<std::string, std::string> tools = builtTools();
  ASSERT_TRUE(tools.count("nani-make-track"));
  const std::string tool = tools.at("nani-make-track");
  // The operand comes before its option here and must still be accepted.
  ToolRun r = run({tool, "a.ogg", "--seconds", "1"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "a.ogg"));
  r = run({tool, "--seconds", "1", "--", "--b.ogg"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "--b.ogg"));
  // After "--", "--seconds" is a file name, not an option left without its value.
  r = run({tool, "--seconds", "1", "--", "--seconds"}, dir);  // an operand with no ending
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "--seconds"));
}

// nani-track-check's columns are each explained in --help and the manual
// page, and --trace picks frames by exact times.
TEST_F(ToolCommandLine, TrackCheckExplainsItsColumns) {
  const std::map<std::string, std::string> tools = builtTools();
  if (!tools.count("nani-track-check")) GTEST_SKIP() << "no nani-track-check in this build";
  ASSERT_TRUE(tools.count("nani-make-track"));
  // A two-second track gives the checker frames up to the --trace window and beyond.
  ASSERT_EQ(run({tools.at("nani-make-track"), "--seconds", "2", "t.ogg"}, dir).status, 0);
  const std::string tool = tools.at("nani-track-check");
  const ToolRun r =
      run({tool, "t.ogg", "--seconds", "1", "--window", "1", "--fps", "10", "--trace", "0.2", "0.5"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> out = lines(r.out);
  ASSERT_GE(out.size(), 1u);
  std::istringstream header(out[0]);
  const std::string help = run({tool, "--help"}, dir).out;
  const std::string page = readFile(NANI_TRACK_CHECK_PAGE);
  int columns = 0;
  // The header is split on whitespace. Each column must start an indented help line and appear as
  // a ".B" line in the page, with '-' written as "\-": a column "a-b" is looked for as ".B a\-b".
  for (std::string column; header >> column; ++columns) {
    SCOPED_TRACE(column);
    // Named at the start of a line of its own in the help.
    EXPECT_NE(help.find("\n  " + column + " "), std::string::npos) << help;
    std::string roff;  // as the page spells it: "_" and ">" plain, "-" escaped
    for (char ch : column) roff += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_NE(page.find("\n.B " + roff + "\n"), std::string::npos);
  }
  EXPECT_EQ(columns, 6) << out[0];
  // Frames at 10 fps between 0.2 s and 0.5 s: 0.2, 0.3 and 0.4.
  std::vector<std::string> traced;
  for (const std::string& line : out)
    if (line.find(" s  bin12 ") != std::string::npos) traced.push_back(line.substr(0, line.find(" s")));
  EXPECT_EQ(traced, (std::vector<std::string>{"     0.200", "     0.300", "     0.400"}));

  // Each of these argument sets must be refused with status 2 and the same two-line error shape as
  // the other mistakes.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--trace", "1", "x"}, {"--trace", "1"}, {"--png-at", "1,,2"}, {"--png-at", "3"}, {"--fps", "1001"}}) {
    std::vector<std::string> argv = {tool, "t.ogg"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolRun bad = run(argv, dir);
    EXPECT_EQ(bad.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(lines(bad.err).size(), 2u) << bad.err;
  }
}

}  // namespace
