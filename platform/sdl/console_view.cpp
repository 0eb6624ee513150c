// The console's picture on the screen: its place and scale in the window
// (view_layout.h, the same rule on every backend), the window's size on a
// desktop, and the full-screen toggle (F11, Alt+Enter) that the console
// serves itself, between two frames, without the show noticing.
#include <cstring>

#include "sdl_internal.h"

namespace nani_sdl {

namespace {

// Nominal frame of a decorated window, until the window manager tells.
constexpr int guessFrameWidth = 8;
constexpr int guessFrameHeight = 40;

int displayOf(SDL_Window* window) {
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  return display < 0 ? 0 : display;
}

}  // namespace

ViewRect windowedSize(int width, int height, SDL_Window* window) {
  SDL_Rect work{0, 0, width + guessFrameWidth, height + guessFrameHeight};
  SDL_GetDisplayUsableBounds(displayOf(window), &work);
  int top = guessFrameHeight, left = guessFrameWidth / 2, bottom = 0, right = guessFrameWidth / 2;
  if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) {
    top = guessFrameHeight;
    left = right = guessFrameWidth / 2;
    bottom = 0;
  }
  return viewWindowFit(width, height, work.w, work.h, left + right, top + bottom);
}

// The window's size in pixels, which a high-DPI screen makes larger than its
// size in points.
void viewArea(Screen& c, int* w, int* h) {
  *w = *h = 0;
  if (c.renderer)
    SDL_GetRendererOutputSize(c.renderer, w, h);
  else if (c.window)
    SDL_GetWindowSizeInPixels(c.window, w, h);
}

namespace {

// The GPU enlarges the picture as it is: nearest where every picture pixel
// becomes an even block, linear otherwise. A smaller place (a window on a
// small screen) is averaged on the CPU into a texture of its own size, so
// that thin lines keep their light there, and shown 1:1.
void layoutTexture(Screen& c) {
  const bool reduced = c.place.w < c.width || c.place.h < c.height;
  const int w = reduced ? c.place.w : c.width, h = reduced ? c.place.h : c.height;
  if (reduced && !pictureScalerSetup(&c.scaler, c.width, c.height, w, h)) return;
  c.cpuScaled = reduced;
  if (!c.texture || c.textureWidth != w || c.textureHeight != h) {
    if (c.texture) SDL_DestroyTexture(c.texture);
    // RGB888 is the 0x00RRGGBB word: the unused top byte is not alpha.
    c.texture = SDL_CreateTexture(c.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    c.textureWidth = c.texture ? w : 0;
    c.textureHeight = c.texture ? h : 0;
    if (!c.texture) return;
  }
  const bool whole = c.place.w % w == 0 && c.place.h % h == 0 && c.place.w / w == c.place.h / h;
  c.scalable = SDL_SetTextureScaleMode(c.texture, whole ? SDL_ScaleModeNearest : SDL_ScaleModeLinear) == 0;
}

// The one copy of a present: the picture into the texture, as it is or
// averaged to its place.
void upload(Screen& c, const uint32_t* picture) {
  if (!c.cpuScaled) {
    SDL_UpdateTexture(c.texture, nullptr, picture, c.width * 4);
    return;
  }
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(c.texture, nullptr, &texels, &pitch) != 0) return;
  pictureScale(&c.scaler, picture, static_cast<uint32_t*>(texels), pitch / 4);
  SDL_UnlockTexture(c.texture);
}

// The CPU scales into the window's own pixels, whose borders are made
// black once here.
void layoutDirect(Screen& c) {
  if (!pictureScalerSetup(&c.scaler, c.width, c.height, c.place.w, c.place.h)) return;
  SDL_Surface* shown = SDL_GetWindowSurface(c.window);
  if (!shown) return;
  SDL_FillRect(shown, nullptr, 0);
  if (shown->format->format != SDL_PIXELFORMAT_RGB888)
    c.staging.assign(static_cast<size_t>(c.place.w) * static_cast<size_t>(c.place.h), 0);
  c.previous.assign(static_cast<size_t>(c.width) * static_cast<size_t>(c.height), 0);
  c.changed.assign(c.height, 0);
  c.written.assign(c.place.h, 0);
  c.bands.assign(c.place.h / 2 + 1, SDL_Rect{0, 0, 0, 0});
  c.previousShown = false;
  c.scalable = true;
}

// Marks the picture's rows that differ from the last one shown, and keeps
// them for the next; false when there is no last one, or where the picture
// is shown at its own size: there the comparison costs about as much as
// the copy it would save.
bool markChanged(Screen& c, const uint32_t* picture) {
  const size_t row = static_cast<size_t>(c.width);
  if (c.scaler.whole == 1) return false;
  if (!c.previousShown) {
    std::memcpy(c.previous.data(), picture, row * c.height * 4);
    c.previousShown = true;
    return false;
  }
  for (int y = 0; y < c.height; ++y) {
    const uint32_t* now = picture + y * row;
    uint32_t* before = c.previous.data() + y * row;
    c.changed[y] = std::memcmp(now, before, row * 4) != 0;
    if (c.changed[y]) std::memcpy(before, now, row * 4);
  }
  return true;
}

// The written rows as bands across the place; bands a few rows apart are
// joined, since each costs the window system a request of its own.
int writtenBands(Screen& c) {
  constexpr int join = 8;  // rows of gap that a band bridges
  int count = 0;
  for (int y = 0; y < c.place.h; ++y) {
    if (!c.written[y]) continue;
    int end = y + 1;
    while (end < c.place.h && c.written[end]) ++end;
    SDL_Rect* last = count > 0 ? &c.bands[count - 1] : nullptr;
    if (last && y - (last->y + last->h - c.place.y) <= join)
      last->h = c.place.y + end - last->y;
    else
      c.bands[count++] = SDL_Rect{c.place.x, c.place.y + y, c.place.w, end - y};
    y = end;
  }
  return count;
}

void scaleDirect(Screen& c, const uint32_t* picture) {
  // The window's own pixels; should the window system have dropped them
  // (a resize on its way), the next present fetches them again.
  SDL_Surface* shown = SDL_GetWindowSurface(c.window);
  if (!shown || shown->w < c.place.x + c.place.w || shown->h < c.place.y + c.place.h) {
    c.layoutStale = true;
    return;
  }
  uint8_t* corner = static_cast<uint8_t*>(shown->pixels) + static_cast<size_t>(c.place.y) * shown->pitch +
                    static_cast<size_t>(c.place.x) * shown->format->BytesPerPixel;
  c.partial = false;
  if (!picture) {
    for (int y = 0; y < c.place.h; ++y)
      std::memset(corner + static_cast<size_t>(y) * shown->pitch, 0,
                  static_cast<size_t>(c.place.w) * shown->format->BytesPerPixel);
    c.previousShown = false;
    return;
  }
  if (shown->format->format == SDL_PIXELFORMAT_RGB888) {
    uint32_t* at = reinterpret_cast<uint32_t*>(corner);
    if (markChanged(c, picture)) {
      pictureScaleChanged(&c.scaler, picture, at, shown->pitch / 4, c.changed.data(), c.written.data());
      c.partial = true;
    } else {
      pictureScale(&c.scaler, picture, at, shown->pitch / 4);
    }
    return;
  }
  pictureScale(&c.scaler, picture, c.staging.data(), c.place.w);
  SDL_ConvertPixels(c.place.w, c.place.h, SDL_PIXELFORMAT_RGB888, c.staging.data(), c.place.w * 4,
                    shown->format->format, corner, shown->pitch);
}

}  // namespace

void viewPresent(Screen& c, const uint32_t* picture, bool fresh, const ViewRect& place) {
  const bool moved = place.x != c.place.x || place.y != c.place.y || place.w != c.place.w || place.h != c.place.h;
  if (moved || c.layoutStale) {
    c.place = place;
    c.layoutStale = false;
    c.scalable = false;
    c.wholeWindow = true;
    fresh = true;
    if (place.w > 0 && place.h > 0) {
      if (c.renderer)
        layoutTexture(c);
      else
        layoutDirect(c);
    }
  }
  if (c.renderer) {
    if (fresh && picture && c.scalable) upload(c, picture);
    SDL_SetRenderDrawColor(c.renderer, 0, 0, 0, 255);
    SDL_RenderClear(c.renderer);  // the borders
    if (picture && c.scalable) {
      const SDL_Rect at{c.place.x, c.place.y, c.place.w, c.place.h};
      SDL_RenderCopy(c.renderer, c.texture, nullptr, &at);
    }
    SDL_RenderPresent(c.renderer);
    return;
  }
  if (!c.scalable) {
    // Nothing to show yet, or a window too small to show anything: black.
    SDL_Surface* shown = c.window ? SDL_GetWindowSurface(c.window) : nullptr;
    if (shown) {
      SDL_FillRect(shown, nullptr, 0);
      SDL_UpdateWindowSurface(c.window);
    }
    return;
  }
  if (fresh) scaleDirect(c, picture);
  if (c.layoutStale) return;
  // The borders stay as they were made; only the picture goes out again,
  // and of a new picture only the rows that changed.
  const SDL_Rect at{c.place.x, c.place.y, c.place.w, c.place.h};
  if (c.wholeWindow)
    SDL_UpdateWindowSurface(c.window);
  else if (fresh && c.partial)
    SDL_UpdateWindowSurfaceRects(c.window, c.bands.data(), writtenBands(c));
  else
    SDL_UpdateWindowSurfaceRects(c.window, &at, 1);
  c.wholeWindow = false;
}

void viewToggleFullscreen(Screen& c) {
  // Another program's window keeps the size that program gave it.
  if (!c.window || c.given) return;
  if (!c.fullscreenNow) {
    SDL_GetWindowPosition(c.window, &c.windowedAt.x, &c.windowedAt.y);
    SDL_GetWindowSize(c.window, &c.windowedAt.w, &c.windowedAt.h);
    // The display the window is on, covered even where no window manager
    // acts on the full-screen request.
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(displayOf(c.window), &bounds) == 0) {
      SDL_SetWindowPosition(c.window, bounds.x, bounds.y);
      SDL_SetWindowSize(c.window, bounds.w, bounds.h);
    }
    SDL_SetWindowFullscreen(c.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    SDL_SetWindowFullscreen(c.window, 0);
    if (c.windowedAt.w <= 0) {
      // Opened full screen: the window it would have been.
      const ViewRect fit = windowedSize(c.width, c.height, c.window);
      c.windowedAt = SDL_Rect{SDL_WINDOWPOS_CENTERED_DISPLAY(displayOf(c.window)),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(displayOf(c.window)), fit.w, fit.h};
    }
    SDL_SetWindowSize(c.window, c.windowedAt.w, c.windowedAt.h);
    SDL_SetWindowPosition(c.window, c.windowedAt.x, c.windowedAt.y);
  }
  c.fullscreenNow = !c.fullscreenNow;
  c.layoutStale = true;
}

bool viewTakesKey(Screen& c, const SDL_KeyboardEvent& key) {
  const SDL_Keycode k = key.keysym.sym;
  const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
  const bool toggle = k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER));
  if (toggle && !key.repeat) viewToggleFullscreen(c);
  // Alt itself is the first half of Alt+Enter: never a key press of the show.
  return toggle || k == SDLK_LALT || k == SDLK_RALT;
}

}  // namespace nani_sdl
