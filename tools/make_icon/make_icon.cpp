// Writes the program's icon: one 32x32 16-colour image, a tangle of navy and
// blue strokes on black, as an .ico file that the resource compiler embeds.
// The strokes come from a fixed generator seed, so every run writes the same
// bytes and the committed icon can be checked against a fresh one.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int side = 32;
constexpr int black = 0;
constexpr int navy = 4;   // 0x000080 in the standard 16-colour palette
constexpr int blue = 12;  // 0x0000FF

// The standard 16-colour palette as BGR0 quads, in its usual index order.
constexpr uint8_t palette[16][4] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0x80, 0}, {0x00, 0x80, 0x00, 0}, {0x00, 0x80, 0x80, 0},
    {0x80, 0x00, 0x00, 0}, {0x80, 0x00, 0x80, 0}, {0x80, 0x80, 0x00, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0x80, 0x80, 0x80, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};

struct Canvas {
  uint8_t index[side][side] = {};  // [row from top][column]
};

uint32_t nextState(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

void stroke(Canvas& c, int x0, int y0, int x1, int y1, uint8_t colour) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
  int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    c.index[y0][x0] = colour;
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x0 += sx; }
    if (e2 <= dx) { err += dx; y0 += sy; }
  }
}

// Navy strokes first and blue ones over them, each starting where the last
// one ended, so the lines read as one tangled thread rather than a scatter.
Canvas drawTangle() {
  Canvas c;
  uint32_t state = 0x6E616E69u;
  const uint8_t layers[2] = {navy, blue};
  for (uint8_t colour : layers) {
    int x = 3 + static_cast<int>(nextState(state) % 26), y = 3 + static_cast<int>(nextState(state) % 26);
    for (int i = 0; i < 11; ++i) {
      int nx = 2 + static_cast<int>(nextState(state) % 28), ny = 2 + static_cast<int>(nextState(state) % 28);
      stroke(c, x, y, nx, ny, colour);
      x = nx;
      y = ny;
    }
  }
  return c;
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr uint32_t headerBytes = 40, paletteBytes = 64, pixelBytes = side * side / 2, maskBytes = side * 4;
constexpr uint32_t imageBytes = headerBytes + paletteBytes + pixelBytes + maskBytes;  // 744
constexpr uint32_t fileHeaderBytes = 6 + 16;

std::vector<uint8_t> encodeIcon(const Canvas& c) {
  std::vector<uint8_t> out;
  // Icon directory with one entry.
  put16(out, 0);
  put16(out, 1);
  put16(out, 1);
  out.push_back(side);
  out.push_back(side);
  out.push_back(16);
  out.push_back(0);
  put16(out, 1);
  put16(out, 4);
  put32(out, imageBytes);
  put32(out, fileHeaderBytes);
  // The image: a bitmap header whose height counts colour rows plus mask rows.
  put32(out, headerBytes);
  put32(out, side);
  put32(out, side * 2);
  put16(out, 1);
  put16(out, 4);
  put32(out, 0);
  put32(out, pixelBytes + maskBytes);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (const auto& q : palette) out.insert(out.end(), q, q + 4);
  // Rows are stored bottom-up, two pixels a byte, left pixel in the high nibble.
  for (int row = side - 1; row >= 0; --row)
    for (int x = 0; x < side; x += 2)
      out.push_back(static_cast<uint8_t>(c.index[row][x] << 4 | c.index[row][x + 1]));
  // All-zero mask: every pixel opaque.
  out.insert(out.end(), maskBytes, 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.ico\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> bytes = encodeIcon(drawTangle());
  // Write beside the target and rename, so a failure never leaves half an icon.
  const std::string path = argv[1], temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "make_icon: cannot create %s: %s\n", temp.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
