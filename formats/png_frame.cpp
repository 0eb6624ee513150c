#include "formats/png_frame.h"

#include <png.h>

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstring>

namespace {

struct ErrorSink {
  char* text;
  size_t size;
  int systemError;  // errno of a failed write, whose reason is the one to tell
};

void onError(png_structp png, png_const_charp message) {
  ErrorSink* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  if (sink->systemError)
    snprintf(sink->text, sink->size, "%s", strerror(sink->systemError));
  else
    snprintf(sink->text, sink->size, "PNG: %s", message);
  png_longjmp(png, 1);
}

// libpng's own writer says only "Write Error"; this one keeps errno.
void writeBytes(png_structp png, png_bytep data, size_t length) {
  if (fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) == length) return;
  static_cast<ErrorSink*>(png_get_error_ptr(png))->systemError = errno ? errno : EIO;
  png_error(png, "write error");
}

void flushBytes(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

void onWarning(png_structp, png_const_charp) {}

}  // namespace

bool writePngFrame(FILE* out, const uint32_t* pixels, int width, int height, char* error, size_t errorSize) {
  ErrorSink sink{error, errorSize, 0};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  if (!png) {
    snprintf(error, errorSize, "PNG: out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    snprintf(error, errorSize, "PNG: out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, writeBytes, flushBytes);
  // Lines on black compress about as well at the fastest level, and without
  // row filters, as with libpng's defaults, in half the time or less: the
  // level and the filter search are what a frame's writing time is made of.
  png_set_compression_level(png, 1);
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // A 0x00RRGGBB word is laid out B, G, R, 0 in memory on a little-endian
  // machine: libpng swaps the order and drops the fourth byte itself, so the
  // words go in unchanged.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  for (int y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<size_t>(y) * width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
