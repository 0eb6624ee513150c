/*
 * Tests textWrap with a width measure that counts characters. A table of cases checks where lines
 * break: at spaces, inside a word only when the word is longer than the width, and with no lines
 * at all when the text cannot fit in maxLines. A sweep over widths then checks that every line
 * fits and that nothing but spaces is dropped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_wrap.h"

namespace {

// One unit a character (a UTF-8 continuation byte adds nothing), like a
// fixed-width font.
int characters(void*, const char* text, size_t length) {
  int n = 0;
  // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 and comparing with 0x80
  // skips it; the two bytes of "é" count as one.
  for (size_t i = 0; i < length; ++i) n += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  return n;
}

std::vector<std::string> wrap(const std::string& text, int width, int maxLines) {
  // Eight pieces are enough because no case asks for more than three lines.
  TextPiece lines[8];
  const int count = textWrap(text.c_str(), width, maxLines, characters, nullptr, lines);
  std::vector<std::string> out;
  // A count of zero or less adds nothing, which is how the cases expecting an empty list are
  // matched.
  for (int i = 0; i < count; ++i) out.push_back(text.substr(lines[i].start, lines[i].length));
  return out;
}

using Lines = std::vector<std::string>;

TEST(TextWrap, BreaksAtSpacesInsideWordsOnlyWhenAWordIsTooLong) {
  struct Case {
    const char* text;
    int width, maxLines;
    Lines expected;
  };
  const Case cases[] = {
      {"", 10, 2, {""}},
      {"short", 10, 2, {"short"}},
      {"exactly10!", 10, 2, {"exactly10!"}},
      {"two words", 5, 2, {"two", "words"}},
      {"one two three", 9, 2, {"one two", "three"}},
      {"spaces   at the break", 9, 3, {"spaces", "at the", "break"}},
      {"trailing    ", 8, 1, {"trailing"}},
      {"\u201cname.ogg\u201d cannot be played", 12, 3, {"\u201cname.ogg\u201d", "cannot be", "played"}},
      {"averyveryverylongname is bad", 10, 3, {"averyveryv", "erylongnam", "e is bad"}},
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", 4, 2, {"\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9"}},
      {"does not fit in two", 6, 2, {}},
      {"anything", 5, 0, {}},
      {"x", 0, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrap(c.text, c.width, c.maxLines), c.expected);
  }
}

TEST(TextWrap, EveryLineFitsAndNothingButBreakingSpacesIsLost) {
  const std::string text = "\u201cLumereth - mixed tracks (1+2).ogg\u201d cannot be played: not a format nani plays";
  for (int width = 4; width <= 90; ++width) {
    SCOPED_TRACE(width);
    TextPiece lines[40];
    const int count = textWrap(text.c_str(), width, 40, characters, nullptr, lines);
    ASSERT_GT(count, 0);
    // Only spaces go at a break: the text without its spaces is whole.
    std::string kept, original = text;
    for (int i = 0; i < count; ++i) {
      EXPECT_LE(characters(nullptr, text.c_str() + lines[i].start, lines[i].length), width);
      // A break never leaves an empty line, even where spaces run together.
      EXPECT_GT(lines[i].length, 0u);
      kept += text.substr(lines[i].start, lines[i].length);
    }
    // Spaces are removed on both sides, so spaces dropped at breaks don't count; any other
    // character that is lost or repeated makes the strings differ.
    std::erase(kept, ' ');
    std::erase(original, ' ');
    EXPECT_EQ(kept, original);
  }
}

}  // namespace
