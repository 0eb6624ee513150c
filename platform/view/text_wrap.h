// Breaking a line of UTF-8 text into a few lines of a given width, for the
// choosers' message lines. The width of a piece of text comes from the
// caller (a font renderer, a device context), so the breaking is the same
// on every backend.
#pragma once
#include <cstddef>

struct TextPiece {
  size_t start, length;  // bytes of the text
};

// Width of `length` bytes of `text` in the caller's units.
typedef int (*TextWidth)(void* context, const char* text, size_t length);

// Breaks `text` into at most `maxLines` lines no wider than `width`: at
// spaces where it can (the spaces at a break are left out), inside a word
// only where the word alone is wider than a line, and never inside a
// character. Fills lines[0 .. count) and returns count, or 0 when the text
// does not fit (or maxLines is 0). Empty text fits in one empty line.
int textWrap(const char* text, int width, int maxLines, TextWidth measure, void* context, TextPiece* lines);
