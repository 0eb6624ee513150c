#include "outputs.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

void writeFrameRaw(FILE* f, const uint32_t* pixels, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    fwrite(pixels, sizeof(uint32_t), count, f);
  } else {
    unsigned char bytes[4096];
    for (size_t done = 0; done < count;) {
      const size_t n = std::min(count - done, sizeof bytes / 4);
      for (size_t i = 0; i < n; ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(pixels[done + i] >> (8 * b));
      fwrite(bytes, 4, n, f);
      done += n;
    }
  }
}

void writeState(FILE* f, const LineWeb& web, uint32_t randomState) {
  fprintf(f, "width %d\n", web.width);
  fprintf(f, "height %d\n", web.height);
  fprintf(f, "fadeRows %d\n", web.fadeRows);
  fprintf(f, "fadeRowLength %d\n", web.fadeRowLength);
  fprintf(f, "segmentCount %d\n", web.segmentCount);
  fprintf(f, "shaded %d\n", web.shaded);
  fprintf(f, "jitterBudget %d\n", web.jitterBudget);
  fprintf(f, "intensity %a\n", static_cast<double>(web.intensity));
  fprintf(f, "fadeThreshold %a\n", web.fadeThreshold);
  fprintf(f, "random %u\n", static_cast<unsigned>(randomState));
  const int32_t count = std::clamp(web.segmentCount, 0, maxSegments);
  for (int32_t i = 0; i < count; ++i) {
    const Segment& s = web.segments[i];
    fprintf(f, "segment %d %a %a %a %a\n", i, static_cast<double>(s.x0), static_cast<double>(s.y0),
            static_cast<double>(s.x1), static_cast<double>(s.y1));
  }
}

namespace {

void pngError(png_structp png, png_const_charp message) {
  auto* what = static_cast<std::string*>(png_get_error_ptr(png));
  if (what->empty()) *what = message;
  png_longjmp(png, 1);
}

// libpng's own writer says only "Write Error"; this one keeps the system's reason.
void pngWrite(png_structp png, png_bytep data, size_t length) {
  if (fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) == length) return;
  *static_cast<std::string*>(png_get_error_ptr(png)) = strerror(errno ? errno : EIO);
  png_error(png, "write error");
}

void pngFlush(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

void pngWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePng(FILE* f, const uint32_t* pixels, int32_t width, int32_t height, std::string* what) {
  what->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, what, pngError, pngWarning);
  if (!png) {
    *what = "libpng could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) *what = "libpng could not start";
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, f, pngWrite, pngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // A 0x00RRGGBB word is laid out B, G, R, 0 in memory on a little-endian
  // machine; libpng swaps to RGB and drops the fourth byte as filler.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
    png_write_row(png, reinterpret_cast<png_const_bytep>(row));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
