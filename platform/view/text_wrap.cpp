#include "text_wrap.h"

#include <cstring>

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the longest run from `start` (before `end`) that fits, cut at a
// character start; at least one character, so that a line always moves on.
size_t longestFit(const char* text, size_t start, size_t end, int width, TextWidth measure, void* context) {
  size_t fit = start;
  for (size_t at = start; at < end;) {
    size_t next = at + 1;
    while (next < end && continuation(text[next])) ++next;
    if (fit > start && measure(context, text + start, next - start) > width) break;
    fit = next;
    at = next;
  }
  return fit;
}

}  // namespace

int textWrap(const char* text, int width, int maxLines, TextWidth measure, void* context, TextPiece* lines) {
  if (maxLines <= 0) return 0;
  const size_t length = std::strlen(text);
  size_t at = 0;
  int count = 0;
  do {
    if (count == maxLines) return 0;
    // Whole words while they fit; the spaces between them stay in the line.
    size_t end = at;
    for (size_t word = at; word < length;) {
      size_t wordEnd = word;
      while (wordEnd < length && text[wordEnd] != ' ') ++wordEnd;
      if (measure(context, text + at, wordEnd - at) > width) break;
      end = wordEnd;
      word = wordEnd;
      while (word < length && text[word] == ' ') ++word;
      if (word == length) end = length;
    }
    if (end == at) {
      // Not even the first word fits: as much of it as does.
      end = longestFit(text, at, length, width, measure, context);
      if (measure(context, text + at, end - at) > width) return 0;
    }
    size_t shown = end;
    while (shown > at && text[shown - 1] == ' ') --shown;
    lines[count++] = TextPiece{at, shown - at};
    at = end;
    while (at < length && text[at] == ' ') ++at;
  } while (at < length);
  return count;
}
