/*
 * Decodes an .ico held in memory into a 32 x 32 ARGB image. It accepts one shape only: a first
 * directory entry of 32 x 32 that points at an uncompressed 4-bit bitmap with a 16-entry palette,
 * followed by its 1-bit mask. Every check comes before the first write, so a rejected icon leaves
 * argb untouched.
 */
#include "ico_decode.h"

namespace {

uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

constexpr size_t dirSize = 6;
constexpr size_t entrySize = 16;
constexpr size_t headerSize = 40;
constexpr int colours = 16;
constexpr size_t rowBytes = iconSide / 2;  // two pixels a byte, already a multiple of 4
constexpr size_t maskRowBytes = 4;         // 32 bits a row

}  // namespace

bool decodeIcon(const uint8_t* data, size_t size, uint32_t* argb) {
  if (!data || size < dirSize + entrySize) return false;
  if (le16(data) != 0 || le16(data + 2) != 1 || le16(data + 4) < 1) return false;
  const uint8_t* entry = data + dirSize;
  if (entry[0] != iconSide || entry[1] != iconSide) return false;
  const size_t offset = le32(entry + 12);

  const size_t paletteSize = colours * 4;
  // For 32 x 32 this is 40 + 64 + 16 * 32 + 4 * 32 = 744 bytes from offset. Testing size - offset
  // after offset <= size means the sum cannot overflow.
  const size_t need = headerSize + paletteSize + rowBytes * iconSide + maskRowBytes * iconSide;
  if (offset > size || size - offset < need) return false;
  const uint8_t* dib = data + offset;
  // The height counts the colour image and the mask stacked on each other.
  if (le32(dib) != headerSize || le32(dib + 4) != iconSide || le32(dib + 8) != 2 * iconSide) return false;
  if (le16(dib + 14) != 4 || le32(dib + 16) != 0) return false;
  const uint32_t used = le32(dib + 32);
  if (used != 0 && used != colours) return false;

  const uint8_t* palette = dib + headerSize;
  const uint8_t* pixels = palette + paletteSize;
  const uint8_t* mask = pixels + rowBytes * iconSide;
  // Rows are stored bottom-up.
  for (int y = 0; y < iconSide; ++y) {
    const uint8_t* row = pixels + rowBytes * (iconSide - 1 - y);
    const uint8_t* maskRow = mask + maskRowBytes * (iconSide - 1 - y);
    for (int x = 0; x < iconSide; ++x) {
      // The high nibble holds the even pixel. For x = 5 the index is the low nibble of row[2], and
      // its mask bit is bit 2 of maskRow[0].
      const int index = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0xF;
      const uint8_t* bgr = palette + 4 * index;
      const bool transparent = (maskRow[x / 8] >> (7 - x % 8)) & 1;
      argb[y * iconSide + x] =
          transparent ? 0 : 0xFF000000u | (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
    }
  }
  return true;
}
