// The console on SDL2: one window (or the whole desktop) showing a picture
// of the size asked for, scaled with its aspect kept, and the keyboard.
//
// Full screen takes the desktop as it is (no mode switch); the renderer's
// logical size letterboxes the picture. Key presses arrive only while the
// show calls update(), key() or read(): the show has no message loop of its
// own. Held keys repeat like any keyboard, so holding U keeps stepping; a
// request to close the window counts as Escape. Presenting does not wait
// for the screen's refresh: the show has no frame limiter, and frames follow
// each other as fast as they are made and shown.
#include <cstdio>

#include "sdl_internal.h"

namespace {

constexpr int keyEscape = 27;

[[noreturn]] void fail(const char* what) {
  char message[256];
  std::snprintf(message, sizeof message, "%s: %s", what, SDL_GetError());
  throw ptc::DynamicError(message);
}

}  // namespace

void ptc::Console::Impl::release() {
  char line[160];
  if (show_stats_close(&stats, line, sizeof line) && show_stats_wanted()) std::fputs(line, stderr);
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) {
    SDL_DestroyWindow(window);
    SDL_ShowCursor(SDL_ENABLE);
  }
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  width = height = 0;
  if (videoStarted) nani_sdl::stopVideo();
  videoStarted = false;
}

void ptc::Console::Impl::serveEvents() {
  if (!videoStarted) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_KEYDOWN:
        keys.push(nani_sdl::virtualKeyOf(event.key.keysym.sym, event.key.keysym.scancode));
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) keys.push(keyEscape);
        break;
      case SDL_QUIT: keys.push(keyEscape); break;
      default: break;
    }
  }
}

namespace ptc {

Console::Console() : impl(new Impl) {}

Console::~Console() {
  impl->release();
  delete impl;
}

bool Console::option(const char* text) {
  const auto is = [text](const char* name) { return text && SDL_strcmp(text, name) == 0; };
  if (is("fullscreen output")) impl->fullscreen = true;
  else if (is("windowed output")) impl->fullscreen = false;
  else if (is("hide cursor")) impl->hideCursor = true;
  else if (is("show cursor")) impl->hideCursor = false;
  else return false;
  return true;
}

void Console::open(const char* title, int width, int height, const Format& format, int) {
  if (format.bits != 32 || format.r != 0xFF0000 || format.g != 0xFF00 || format.b != 0xFF)
    throw DynamicError("open: only the 32-bit format 0xFF0000/0xFF00/0xFF is offered");
  if (width <= 0 || height <= 0) throw DynamicError("open: the console size must be positive");
  impl->release();

  if (!nani_sdl::startVideo()) fail("open: cannot start the display");
  impl->videoStarted = true;

  // Full screen: a window the size of the desktop, so that it covers the
  // screen even where no window manager acts on the full-screen request.
  int windowWidth = width, windowHeight = height;
  SDL_Rect desktop;
  if (impl->fullscreen && SDL_GetDisplayBounds(0, &desktop) == 0) {
    windowWidth = desktop.w;
    windowHeight = desktop.h;
  }
  // Hidden until it is ready to show black.
  const Uint32 flags = SDL_WINDOW_HIDDEN | (impl->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  impl->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  windowWidth, windowHeight, flags);
  if (!impl->window) fail("open: cannot create the window");
  nani_sdl::setWindowIcon(impl->window);

  // SDL's own software renderer, presenting straight through the window
  // system: the frame is made on the CPU anyway, and a GL driver would more
  // than triple the show's memory (and, drawn on the CPU as on a virtual
  // screen, cut its frame rate).
  impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
  if (!impl->renderer) fail("open: cannot create a renderer");
  if (SDL_RenderSetLogicalSize(impl->renderer, width, height) != 0) fail("open: cannot scale the picture");

  // Thin lines survive the scaling to a desktop of another size better
  // when blended than when rows and columns are dropped or doubled.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // RGB888 is the 0x00RRGGBB word: the unused top byte is not alpha.
  impl->texture =
      SDL_CreateTexture(impl->renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!impl->texture) fail("open: cannot create the picture texture");
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(impl->texture, nullptr, &texels, &pitch) != 0) fail("open: cannot clear the picture");
  SDL_memset(texels, 0, static_cast<size_t>(pitch) * static_cast<size_t>(height));
  SDL_UnlockTexture(impl->texture);
  impl->width = width;
  impl->height = height;

  SDL_ShowWindow(impl->window);
  if (impl->hideCursor) SDL_ShowCursor(SDL_DISABLE);
  // Black until the first picture comes.
  SDL_SetRenderDrawColor(impl->renderer, 0, 0, 0, 255);
  SDL_RenderClear(impl->renderer);
  SDL_RenderPresent(impl->renderer);
  SDL_RaiseWindow(impl->window);
  show_stats_open(&impl->stats, nani_sdl::nowNs(), "unpaced", 0);
}

void Console::close() { impl->release(); }

int Console::width() const { return impl->width; }
int Console::height() const { return impl->height; }

void Console::update() {
  if (!impl->renderer) throw DynamicError("update: the console is not open");
  SDL_RenderClear(impl->renderer);  // the bars around a scaled picture
  SDL_RenderCopy(impl->renderer, impl->texture, nullptr, nullptr);
  SDL_RenderPresent(impl->renderer);
  show_stats_frame(&impl->stats, nani_sdl::nowNs());
  impl->serveEvents();
}

bool Console::key() {
  impl->serveEvents();
  return impl->keys.count > 0;
}

Key Console::read() {
  int code = 0;
  while (!impl->keys.pop(code)) {
    if (!impl->window) throw DynamicError("read: no key press waits and the console is closed");
    // Polled for the reason the chooser polls (dialog_sdl.cpp).
    SDL_Delay(5);
    impl->serveEvents();
  }
  return Key(code);
}

}  // namespace ptc
