#include "picture_scaler.h"

#include <cstring>

namespace {

constexpr int maxSide = 16384;
// The most source rows one output row may average: a reduction to less
// than a 60th is refused rather than given a table of its own.
constexpr int maxRowTaps = 64;

// Output pixel i covers [i * source, (i + 1) * source) and source pixel j
// covers [j * target, (j + 1) * target), in units of 1 / target source
// pixels; a weight is the overlap's share of the output pixel, rounded, with
// the rounding's remainder on the largest so that they sum to exactly one.
void makeAxis(ScaleAxis& axis, int source, int target) {
  axis.first.assign(target, 0);
  axis.count.assign(target, 0);
  axis.tapStart.assign(target, 0);
  axis.weights.clear();
  axis.maxCount = 0;
  for (int i = 0; i < target; ++i) {
    const int64_t begin = static_cast<int64_t>(i) * source, end = begin + source;
    const int first = static_cast<int>(begin / target);
    const int last = static_cast<int>((end - 1) / target);
    axis.first[i] = first;
    axis.count[i] = last - first + 1;
    axis.tapStart[i] = static_cast<int>(axis.weights.size());
    int sum = 0, largest = 0;
    for (int j = first; j <= last; ++j) {
      const int64_t from = begin > static_cast<int64_t>(j) * target ? begin : static_cast<int64_t>(j) * target;
      const int64_t to = end < static_cast<int64_t>(j + 1) * target ? end : static_cast<int64_t>(j + 1) * target;
      const int w = static_cast<int>(((to - from) * pictureScaleOne + source / 2) / source);
      const int at = static_cast<int>(axis.weights.size());
      axis.weights.push_back(static_cast<uint16_t>(w));
      if (w > axis.weights[axis.tapStart[i] + largest]) largest = at - axis.tapStart[i];
      sum += w;
    }
    axis.weights[axis.tapStart[i] + largest] =
        static_cast<uint16_t>(axis.weights[axis.tapStart[i] + largest] + (pictureScaleOne - sum));
    if (axis.count[i] > axis.maxCount) axis.maxCount = axis.count[i];
  }
}

// Source row y averaged across the output's columns, into three channels.
void averageRow(const PictureScaler& s, const uint32_t* row, uint16_t* out) {
  const ScaleAxis& c = s.columns;
  for (int x = 0; x < s.width; ++x) {
    const uint32_t* p = row + c.first[x];
    const uint16_t* w = &c.weights[c.tapStart[x]];
    uint32_t r = 0, g = 0, b = 0;
    for (int k = 0; k < c.count[x]; ++k) {
      r += w[k] * ((p[k] >> 16) & 0xFF);
      g += w[k] * ((p[k] >> 8) & 0xFF);
      b += w[k] * (p[k] & 0xFF);
    }
    // From 1/4096 to 1/16 steps, rounded: the sums of the rows below stay in 32 bits.
    out[3 * x] = static_cast<uint16_t>((r + 128) >> 8);
    out[3 * x + 1] = static_cast<uint16_t>((g + 128) >> 8);
    out[3 * x + 2] = static_cast<uint16_t>((b + 128) >> 8);
  }
}

// The three channels of 0x00RRGGBB in lanes at bits 0, 20 and 40.
inline uint64_t lanes(uint32_t p) {
  return (p & 0xFF) | static_cast<uint64_t>(p & 0xFF00) << 12 | static_cast<uint64_t>(p & 0xFF0000) << 24;
}

constexpr uint64_t laneMask = 0xFFFull | 0xFFFull << 20 | 0xFFFull << 40;
constexpr uint64_t laneOnes = 1ull | 1ull << 20 | 1ull << 40;

// Source row averaged across the output's columns, two taps each, in lanes
// of 1/16 steps (from 1/4096, rounded).
void averageRowTwoTaps(const PictureScaler& s, const uint32_t* row, uint64_t* out, uint64_t* spread) {
  for (int i = 0; i < s.sourceWidth; ++i) spread[i] = lanes(row[i]);
  spread[s.sourceWidth] = spread[s.sourceWidth - 1];  // a last column's missing second tap
  const int* first = s.columns.first.data();
  const uint16_t* w = s.columnWeights.data();
  for (int x = 0; x < s.width; ++x) {
    const uint64_t* p = spread + first[x];
    const uint64_t sum = p[0] * w[x] + p[1] * (pictureScaleOne - w[x]);
    out[x] = ((sum + 128 * laneOnes) >> 8) & laneMask;
  }
}

void scaleTwoTaps(PictureScaler& s, const uint32_t* source, uint32_t* target, int pitch) {
  uint64_t* rowA = s.laneRows.data();
  uint64_t* rowB = rowA + s.width;
  uint64_t* spread = rowB + s.width;
  int rowOfA = -1, rowOfB = -1;
  const int last = s.sourceHeight - 1;
  for (int y = 0; y < s.height; ++y) {
    const int first = s.rows.first[y], second = first < last ? first + 1 : first;
    if (rowOfA != first) {
      if (rowOfB == first) {
        uint64_t* t = rowA;
        rowA = rowB;
        rowB = t;
        rowOfA = first;
        rowOfB = -1;
      } else {
        averageRowTwoTaps(s, source + static_cast<size_t>(first) * s.sourceWidth, rowA, spread);
        rowOfA = first;
      }
    }
    if (rowOfB != second) {
      averageRowTwoTaps(s, source + static_cast<size_t>(second) * s.sourceWidth, rowB, spread);
      rowOfB = second;
    }
    const uint64_t wa = s.rowWeights[y], wb = 256 - wa;
    uint32_t* out = target + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < s.width; ++x) {
      // From 1/4096 steps to whole levels, rounded.
      const uint64_t v = (rowA[x] * wa + rowB[x] * wb + 2048 * laneOnes) >> 12;
      out[x] = static_cast<uint32_t>((v >> 24 & 0xFF0000) | (v >> 12 & 0xFF00) | (v & 0xFF));
    }
  }
}

void scaleWhole(const PictureScaler& s, const uint32_t* source, uint32_t* target, int pitch) {
  const int k = s.whole;
  for (int y = 0; y < s.sourceHeight; ++y) {
    const uint32_t* in = source + static_cast<size_t>(y) * s.sourceWidth;
    uint32_t* first = target + static_cast<size_t>(y) * k * pitch;
    if (k == 1) {
      std::memcpy(first, in, static_cast<size_t>(s.sourceWidth) * 4);
      continue;
    }
    for (int x = 0; x < s.sourceWidth; ++x)
      for (int i = 0; i < k; ++i) first[x * k + i] = in[x];
    for (int i = 1; i < k; ++i) std::memcpy(first + static_cast<size_t>(i) * pitch, first, static_cast<size_t>(s.width) * 4);
  }
}

}  // namespace

bool pictureScalerSetup(PictureScaler* s, int sourceWidth, int sourceHeight, int width, int height) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 || sourceWidth > maxSide ||
      sourceHeight > maxSide || width > maxSide || height > maxSide)
    return false;
  s->sourceWidth = sourceWidth;
  s->sourceHeight = sourceHeight;
  s->width = width;
  s->height = height;
  s->whole = width % sourceWidth == 0 && height % sourceHeight == 0 && width / sourceWidth == height / sourceHeight
                 ? width / sourceWidth
                 : 0;
  s->twoTaps = false;
  if (s->whole) {
    s->columns = ScaleAxis{};
    s->rows = ScaleAxis{};
    s->rowCache.clear();
    s->cachedRow.clear();
    return true;
  }
  makeAxis(s->columns, sourceWidth, width);
  makeAxis(s->rows, sourceHeight, height);
  if (s->rows.maxCount > maxRowTaps) return false;
  s->twoTaps = s->columns.maxCount <= 2 && s->rows.maxCount <= 2;
  if (s->twoTaps) {
    s->laneRows.assign(static_cast<size_t>(width) * 2 + sourceWidth + 1, 0);
    s->columnWeights.resize(width);
    for (int x = 0; x < width; ++x) s->columnWeights[x] = s->columns.weights[s->columns.tapStart[x]];
    s->rowWeights.resize(height);
    for (int y = 0; y < height; ++y)
      s->rowWeights[y] = static_cast<uint16_t>((s->rows.weights[s->rows.tapStart[y]] * 256 + pictureScaleOne / 2) /
                                               pictureScaleOne);
    s->rowCache.clear();
    s->cachedRow.clear();
    return true;
  }
  s->rowCache.assign(static_cast<size_t>(s->rows.maxCount) * width * 3, 0);
  s->cachedRow.assign(s->rows.maxCount, -1);
  return true;
}

void pictureScale(PictureScaler* s, const uint32_t* source, uint32_t* target, int pitch) {
  if (s->whole) {
    scaleWhole(*s, source, target, pitch);
    return;
  }
  if (s->twoTaps) {
    scaleTwoTaps(*s, source, target, pitch);
    return;
  }
  const int ring = s->rows.maxCount;
  for (int& row : s->cachedRow) row = -1;  // the picture changed since the last call
  for (int y = 0; y < s->height; ++y) {
    const int first = s->rows.first[y], count = s->rows.count[y];
    const uint16_t* w = &s->rows.weights[s->rows.tapStart[y]];
    const uint16_t* lines[maxRowTaps];
    for (int k = 0; k < count; ++k) {
      const int row = first + k;
      uint16_t* line = &s->rowCache[static_cast<size_t>(row % ring) * s->width * 3];
      if (s->cachedRow[row % ring] != row) {
        averageRow(*s, source + static_cast<size_t>(row) * s->sourceWidth, line);
        s->cachedRow[row % ring] = row;
      }
      lines[k] = line;
    }
    uint32_t* out = target + static_cast<size_t>(y) * pitch;
    for (int x = 0; x < 3 * s->width; x += 3) {
      uint32_t r = 0, g = 0, b = 0;
      for (int k = 0; k < count; ++k) {
        r += w[k] * lines[k][x];
        g += w[k] * lines[k][x + 1];
        b += w[k] * lines[k][x + 2];
      }
      // From 1/65536 steps to whole levels, rounded.
      out[x / 3] = ((r + 32768) >> 16) << 16 | ((g + 32768) >> 16) << 8 | ((b + 32768) >> 16);
    }
  }
}
