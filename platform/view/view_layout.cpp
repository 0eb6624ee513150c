/*
 * Places a picture on an area and sizes a window for it, with fitAspect as the shared fallback
 * that keeps the picture's aspect and rounds down. viewPlace uses a whole multiple when at least
 * 2x fits, otherwise fitAspect, and then centres the result; viewWindowFit keeps the picture's own
 * size when the free space holds it.
 */
#include "view_layout.h"

#include <cstdint>

namespace {

// The largest w x h of the picture's aspect within the bounds, in whole
// pixels, rounding down so it always fits.
ViewRect fitAspect(int pictureWidth, int pictureHeight, int boundWidth, int boundHeight) {
  const int64_t pw = pictureWidth, ph = pictureHeight;
  // The products are 64-bit so width times height cannot overflow int. Example: 1024x768 in
  // 1000x700 gives h = 750, which is too tall, so h = 700 and w = 933.
  int64_t w = boundWidth, h = w * ph / pw;
  if (h > boundHeight) {
    h = boundHeight;
    w = h * pw / ph;
  }
  return ViewRect{0, 0, static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

ViewRect viewPlace(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || areaWidth <= 0 || areaHeight <= 0) return ViewRect{0, 0, 0, 0};
  // For 1024x768 on 2560x1600 both ratios are 2, giving 2048x1536 at (256, 32).
  const int whole =
      areaWidth / pictureWidth < areaHeight / pictureHeight ? areaWidth / pictureWidth : areaHeight / pictureHeight;
  ViewRect r = whole >= 2 ? ViewRect{0, 0, pictureWidth * whole, pictureHeight * whole}
                          : fitAspect(pictureWidth, pictureHeight, areaWidth, areaHeight);
  r.x = (areaWidth - r.w) / 2;
  r.y = (areaHeight - r.h) / 2;
  return r;
}

ViewRect viewWindowFit(int pictureWidth, int pictureHeight, int workWidth, int workHeight, int frameWidth,
                       int frameHeight) {
  const int freeWidth = workWidth - frameWidth, freeHeight = workHeight - frameHeight;
  if (pictureWidth <= 0 || pictureHeight <= 0) return ViewRect{0, 0, 1, 1};
  if (freeWidth >= pictureWidth && freeHeight >= pictureHeight) return ViewRect{0, 0, pictureWidth, pictureHeight};
  // Frames larger than the work area would give zero or negative bounds, so each bound is at least
  // 1.
  ViewRect r = fitAspect(pictureWidth, pictureHeight, freeWidth > 1 ? freeWidth : 1, freeHeight > 1 ? freeHeight : 1);
  if (r.w < 1) r.w = 1;
  if (r.h < 1) r.h = 1;
  return r;
}
