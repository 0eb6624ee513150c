/*
 * Tests the trace parser directly: parseTraceLine on single lines, parseTrace on whole texts into
 * a frame vector, and the streaming TraceReader. The streaming reader must give the same frames,
 * error line and message as parseTrace however the text is split. Float fields are compared by
 * their bits, so -0.0, denormals and infinities must match exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "formats/trace.h"

namespace {
// Bit patterns make 0.0 and -0.0 differ; any NaN equals any NaN, since payloads are not pinned.
bool sameFloat(float a, float b) { return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0; }
}  // namespace

TEST(Trace, ReadsEveryFormStrtofReads) {
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  struct Case {
    std::string line;
    int32_t mode;
    float s12, s500;
  };
  // Every form strtof accepts must be taken: hex floats, inf and nan in any case, a leading + and
  // leading zeros, and tabs or a trailing carriage return as separators. Values beyond float range
  // become what strtof rounds them to: 1e50 gives infinity and 1e-50 gives zero.
  const Case cases[] = {
      {"0 0.0123 0", 0, 0.0123f, 0},
      {"-1 0x1.8p-3 -0x1p-149", -1, 0.1875f, -tiny},
      {"2147483647 inf -INFINITY", INT_MAX, inf, -inf},
      {"-2147483648 nan NAN", INT_MIN, std::nanf(""), std::nanf("")},
      {"+7 1e50 1e-50", 7, inf, 0},  // beyond float: what strtof gives
      {"3 1e-45 -0.0", 3, tiny, -0.0f},
      {"  \t1\t2.5\t3  \r", 1, 2.5f, 3},
      {"007 .5 5.", 7, 0.5f, 5},
  };
  for (const Case& c : cases) {
    TraceFrame f{};
    TraceError e{};
    ASSERT_EQ(parseTraceLine(c.line.data(), c.line.size(), &f, &e), traceLineFrame) << c.line << ": " << e.what;
    EXPECT_EQ(f.visualMode, c.mode) << c.line;
    EXPECT_TRUE(sameFloat(f.spectrum12, c.s12)) << c.line << " got " << f.spectrum12;
    EXPECT_TRUE(sameFloat(f.spectrum500, c.s500)) << c.line << " got " << f.spectrum500;
  }
}

TEST(Trace, SkipsBlankAndCommentLinesAndCountsThem) {
  // Whitespace-only lines and a CRLF-ended comment count as blank; the last comment has no
  // newline.
  const std::string text = "# head\n\n   \n  # indented\r\n1 0 0\n\t\n2 0.5 0.25\n# tail";
  std::vector<TraceFrame> frames;
  TraceError e{};
  ASSERT_TRUE(parseTrace(text.data(), text.size(), &frames, &e)) << e.what;
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].visualMode, 1);
  EXPECT_EQ(frames[1].spectrum500, 0.25f);

  const std::string bad = "# head\n\n1 0 0\r\n\n2 0 q\n3 0 0\n";
  frames.clear();
  ASSERT_FALSE(parseTrace(bad.data(), bad.size(), &frames, &e));
  EXPECT_EQ(e.line, 5u);
  // The error points at the offending field by pointer and length.
  EXPECT_EQ(std::string(e.field, e.fieldLength), "q");
}

// The streaming reader, fed in pieces of every size from one byte up, reads
// the same frames as the whole-text reader and stops at the same line; a
// line longer than the limit is refused however it arrives.
TEST(Trace, StreamedInAnyPiecesReadsTheSame) {
  const std::string longLine(maxTraceLine + 1, '#');
  const std::string texts[] = {
      "# head\n\n1 0 0\r\n2 0.5 0.25\n\t\n-3 1e3 nan",
      "1 0 0\n2 0 q\n3 0 0\n",
      "1 0 0\n" + std::string(maxTraceLine, ' ') + "\n2 0 0\n",  // at the limit: a blank line
      "1 0 0\n" + longLine + "\n2 0 0\n",
      "1 0 0\n" + longLine,
  };
  for (const std::string& text : texts) {
    std::vector<TraceFrame> whole;
    TraceError wholeError{};
    const bool wholeOk = parseTrace(text.data(), text.size(), &whole, &wholeError);
    // Pieces of 1, 2 and 7 bytes split lines and CRLF pairs at every kind of boundary; the full
    // size feeds everything at once.
    for (size_t piece : {size_t(1), size_t(2), size_t(7), size_t(1000), text.size()}) {
      SCOPED_TRACE(std::to_string(piece) + " bytes at a time of " + text.substr(0, 20));
      TraceReader reader;
      traceReaderInit(&reader);
      std::vector<TraceFrame> streamed;
      bool ok = true;
      for (size_t at = 0; ok && at < text.size(); at += piece)
        ok = traceReaderFeed(&reader, text.data() + at, std::min(piece, text.size() - at), &streamed);
      // Finish reads a last line that has no newline, and it runs only if every feed succeeded.
      if (ok) ok = traceReaderFinish(&reader, &streamed);
      ASSERT_EQ(ok, wholeOk);
      if (!ok) {
        EXPECT_EQ(reader.error.line, wholeError.line);
        EXPECT_STREQ(reader.error.what, wholeError.what);
        continue;
      }
      ASSERT_EQ(streamed.size(), whole.size());
      for (size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(streamed[i].visualMode, whole[i].visualMode);
        EXPECT_TRUE(sameFloat(streamed[i].spectrum12, whole[i].spectrum12));
        EXPECT_TRUE(sameFloat(streamed[i].spectrum500, whole[i].spectrum500));
      }
    }
  }
  std::vector<TraceFrame> frames;
  TraceError e{};
  const std::string tooLong = "1 0 0\n" + longLine;
  ASSERT_FALSE(parseTrace(tooLong.data(), tooLong.size(), &frames, &e));
  EXPECT_EQ(e.line, 2u);
  EXPECT_STREQ(e.what, "line is too long (at most 1024 bytes)");
}
