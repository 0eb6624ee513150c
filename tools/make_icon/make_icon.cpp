// Writes the program's icon from one fixed drawing: a tangle of navy and blue
// strokes on black. The strokes come from a fixed generator seed, so every run
// writes the same bytes and the committed icon can be checked against a fresh
// one. The output's name picks the form:
//   .ico  one 32x32 16-colour image, which the resource compiler embeds;
//   .png  the tangle drawn at --size N pixels (default 32), for icon themes
//         and the web page: the 32-pixel picture itself at 32, and at other
//         sizes lines one pixel wide, fewer below 32 so that 16 pixels stay
//         legible, more above so that large icons read as a web;
//   .svg  the strokes as two polylines, for the scalable theme folder.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tool_cli.h"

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
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Navy strokes first and blue ones over them, each starting where the last
// one ended, so the lines read as one tangled thread rather than a scatter.
constexpr int threadPoints = 12;
struct Thread {
  uint8_t colour;
  int x[threadPoints], y[threadPoints];
};

void makeThreads(Thread threads[2]) {
  uint32_t state = 0x6E616E69u;
  const uint8_t layers[2] = {navy, blue};
  for (int t = 0; t < 2; ++t) {
    Thread& th = threads[t];
    th.colour = layers[t];
    th.x[0] = 3 + static_cast<int>(nextState(state) % 26);
    th.y[0] = 3 + static_cast<int>(nextState(state) % 26);
    for (int i = 1; i < threadPoints; ++i) {
      th.x[i] = 2 + static_cast<int>(nextState(state) % 28);
      th.y[i] = 2 + static_cast<int>(nextState(state) % 28);
    }
  }
}

Canvas drawTangle(const Thread threads[2]) {
  Canvas c;
  for (int t = 0; t < 2; ++t)
    for (int i = 1; i < threadPoints; ++i)
      stroke(c, threads[t].x[i - 1], threads[t].y[i - 1], threads[t].x[i], threads[t].y[i], threads[t].colour);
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
    for (int x = 0; x < side; x += 2) out.push_back(static_cast<uint8_t>(c.index[row][x] << 4 | c.index[row][x + 1]));
  // All-zero mask: every pixel opaque.
  out.insert(out.end(), maskBytes, 0);
  return out;
}

// Threads and points per thread drawn at a size: the 32-pixel picture's two
// threads first, more of them from the same generator on larger icons, and
// shorter ones on smaller.
struct Density {
  int threads, points;
};
Density densityAt(int size) {
  if (size < 20) return {2, 5};
  if (size < 28) return {2, 8};
  if (size < 40) return {2, threadPoints};
  if (size < 96) return {4, threadPoints};
  return {8, threadPoints};
}

// The tangle drawn at size x size pixels as 8-bit RGB: the 32-pixel icon's
// own pixels at 32, elsewhere its points placed on the larger (or smaller)
// grid and joined by lines one pixel wide, navy under blue.
std::vector<uint8_t> drawAtSize(const Canvas& at32, int size) {
  std::vector<uint8_t> rgb(static_cast<size_t>(size) * size * 3, 0);
  const auto put = [&](int x, int y, uint8_t colour) {
    uint8_t* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
    p[0] = palette[colour][2];
    p[1] = palette[colour][1];
    p[2] = palette[colour][0];
  };
  if (size == side) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) put(x, y, at32.index[y][x]);
    return rgb;
  }
  const Density d = densityAt(size);
  uint32_t state = 0x6E616E69u;
  std::vector<int> xs, ys;
  // All threads' points first, in the generator's order, so the first two
  // are the 32-pixel picture's; then navy threads under blue ones.
  for (int t = 0; t < d.threads; ++t)
    for (int i = 0; i < threadPoints; ++i) {
      const int lo = i ? 2 : 3, span = i ? 28 : 26;
      xs.push_back(lo + static_cast<int>(nextState(state) % static_cast<uint32_t>(span)));
      ys.push_back(lo + static_cast<int>(nextState(state) % static_cast<uint32_t>(span)));
    }
  // A point of the 32 grid at the centre of its pixel on the new grid.
  const auto place = [size](int v) {
    const int p = (2 * v + 1) * size / (2 * side);
    return p < 0 ? 0 : (p >= size ? size - 1 : p);
  };
  for (const int layer : {navy, blue})
    for (int t = 0; t < d.threads; ++t) {
      if ((t % 2 == 0) != (layer == navy)) continue;
      int x0 = place(xs[t * threadPoints]), y0 = place(ys[t * threadPoints]);
      for (int i = 1; i < d.points; ++i) {
        const int x1 = place(xs[t * threadPoints + i]), y1 = place(ys[t * threadPoints + i]);
        // Bresenham, as stroke() draws the 32-pixel picture.
        int x = x0, y = y0;
        const int dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
        const int dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
          put(x, y, static_cast<uint8_t>(layer));
          if (x == x1 && y == y1) break;
          const int e2 = 2 * err;
          if (e2 >= dy) {
            err += dy;
            x += sx;
          }
          if (e2 <= dx) {
            err += dx;
            y += sy;
          }
        }
        x0 = x1;
        y0 = y1;
      }
    }
  return rgb;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// An opaque 8-bit RGB PNG; empty when libpng fails.
std::vector<uint8_t> encodePng(const Canvas& c, int size) {
  std::vector<uint8_t> rgb = drawAtSize(c, size), out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &rgb[static_cast<size_t>(y) * size * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The strokes themselves, through pixel centres, square-ended like the pixels.
std::vector<uint8_t> encodeSvg(const Thread threads[2]) {
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n"
      "  <rect width=\"32\" height=\"32\" fill=\"#000000\"/>\n";
  for (int t = 0; t < 2; ++t) {
    const uint8_t* q = palette[threads[t].colour];
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02X%02X%02X", q[2], q[1], q[0]);
    svg += "  <polyline fill=\"none\" stroke=\"" + std::string(colour) +
           "\" stroke-width=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"round\" points=\"";
    for (int i = 0; i < threadPoints; ++i) {
      char point[24];
      std::snprintf(point, sizeof point, "%s%d.5,%d.5", i ? " " : "", threads[t].x[i], threads[t].y[i]);
      svg += point;
    }
    svg += "\"/>\n";
  }
  svg += "</svg>\n";
  return std::vector<uint8_t>(svg.begin(), svg.end());
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

const ToolCli cli = {"nani-make-icon", "[--size N] OUTPUT.ico|OUTPUT.png|OUTPUT.svg",
                     "Writes the program's icon, the same bytes on every run; the name's ending\n"
                     "picks the form.\n"
                     "\n"
                     "  OUTPUT.ico     one 32x32 16-colour image, for the Windows resources\n"
                     "  OUTPUT.png     the same picture at --size pixels, for icon themes\n"
                     "  OUTPUT.svg     the strokes as two polylines, for the scalable theme\n"
                     "  --size N       the PNG's width and height, 1..1024 (default 32)\n"
                     "  -h, --help     this text\n"
                     "  -V, --version  the version\n"};

}  // namespace

int main(int argc, char** argv) {
  static const option longOptions[] = {{"size", required_argument, nullptr, 's'}, {}};
  int size = 0;
  int status = 0;
  for (int c; (c = toolNextOption(cli, argc, argv, longOptions, &status)) != -1;) {
    if (c == toolStop) return status;
    if (c == 's' && !parseWhole(optarg, 1, 1024, &size))
      return toolUsageError(cli, "--size '%s': give a whole number of pixels from 1 to 1024", optarg);
  }
  if (optind == argc) return toolUsageError(cli, "no output file given");
  if (argc - optind > 1) return toolUsageError(cli, "more than one output file given: '%s'", argv[optind + 1]);
  const std::string path = argv[optind];

  Thread threads[2];
  makeThreads(threads);
  const Canvas canvas = drawTangle(threads);
  std::vector<uint8_t> bytes;
  if (endsWith(path, ".png")) {
    bytes = encodePng(canvas, size ? size : side);
    if (bytes.empty()) {
      std::fprintf(stderr, "nani-make-icon: libpng could not encode the picture\n");
      return 1;
    }
  } else if (size) {
    return toolUsageError(cli, "--size applies to a .png output only");
  } else if (endsWith(path, ".ico")) {
    bytes = encodeIcon(canvas);
  } else if (endsWith(path, ".svg")) {
    bytes = encodeSvg(threads);
  } else {
    return toolUsageError(cli, "the output's name must end in .ico, .png or .svg: '%s'", path.c_str());
  }

  // Write beside the target and rename, so a failure never leaves half an icon.
  const std::string temp = path + ".part";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "nani-make-icon: cannot create %s: %s\n", temp.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "nani-make-icon: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temp.c_str());
    return 1;
  }
  return 0;
}
