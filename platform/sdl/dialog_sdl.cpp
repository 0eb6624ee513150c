// The settings chooser: a small modal window in the shape of dialog template
// 101 — three toggles in a row above a full-width OK — driven by the shell's
// dialog procedure through the same calls and messages a Windows dialog
// manager would send.
//
// Keyboard as on a Windows dialog: focus starts on "sound"; Tab and
// Shift+Tab walk sound, fullscreen, loop (OK is no tab stop); Space toggles
// the focused box; Enter is OK; Esc is cancel. A click toggles a box (and
// focuses it) or presses OK, counted when the button comes up over the same
// control it went down on. The window asks the window manager for no close
// button; where one is offered anyway, its close request is cancel, like Esc.
//
// Under the controls one line says what will play, and a music file dropped
// on the window becomes the music (the line then says so); below it, one
// line names the show's keys.
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>

#include "audio_front.h"
#include "listen.h"
#include "sdl_internal.h"
#include "win.h"

namespace {

// Sizes in dialog units, scaled to pixels by unit and set inside a margin.
constexpr int unit = 3;
constexpr int margin = 8;
constexpr int dialogWidthDu = 124;
constexpr int dialogHeightDu = 29;
constexpr int fontPixels = 16;
constexpr int boxSide = 15;
constexpr int boxGap = 6;
constexpr Uint32 idleMs = 10;
// The music line, below the controls.
constexpr int lineHeight = 22;
constexpr int lineFontPixels = 13;
// The keys' hint, under the music line, in the small font.
constexpr int hintHeight = 16;
constexpr int hintFontPixels = 11;
constexpr const char* hintText = "In the show: Esc ends \u00b7 U, I movement \u00b7 F11 full screen";

struct Toggle {
  int id;
  const char* text;
  SDL_Rect du;
};
// In tab order: sound first, though it sits at the right.
constexpr Toggle toggles[] = {
    {1000, "sound", {88, 0, 35, 11}},
    {1001, "fullscreen", {0, 0, 46, 11}},
    {1002, "loop", {54, 0, 28, 11}},
};
constexpr int toggleCount = 3;
constexpr SDL_Rect okDu = {0, 13, 124, 16};
constexpr int okControl = toggleCount;  // index of OK among the controls
constexpr int noControl = -1;

constexpr const char* fontPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu-sans-fonts/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
};

struct Text {
  SDL_Texture* texture = nullptr;
  int w = 0, h = 0;
};

struct Dialog {
  DLGPROC proc = nullptr;
  bool checked[toggleCount] = {};
  int focus = 0;
  int pressed = noControl;
  bool ended = false;
  INT_PTR result = 0;

  bool videoStarted = false;
  bool ttfStarted = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  TTF_Font* font = nullptr;
  TTF_Font* lineFont = nullptr;
  TTF_Font* hintFont = nullptr;
  Text labels[toggleCount];
  Text line;
  Text hint;
  bool dropped = false;  // a file of the current drop was taken
  Text ok;
  Text tick;
};

HWND handleOf(Dialog& d) { return reinterpret_cast<HWND>(&d); }
Dialog* dialogOf(HWND handle) { return static_cast<Dialog*>(handle); }

int toggleIndex(int id) {
  for (int i = 0; i < toggleCount; ++i)
    if (toggles[i].id == id) return i;
  return -1;
}

SDL_Rect pixels(const SDL_Rect& du) {
  return {margin + du.x * unit, margin + du.y * unit, du.w * unit, du.h * unit};
}

int controlAt(int x, int y) {
  const SDL_Point p{x, y};
  for (int i = 0; i < toggleCount; ++i) {
    const SDL_Rect r = pixels(toggles[i].du);
    if (SDL_PointInRect(&p, &r)) return i;
  }
  const SDL_Rect r = pixels(okDu);
  return SDL_PointInRect(&p, &r) ? okControl : noControl;
}

void command(Dialog& d, int id) { d.proc(handleOf(d), WM_COMMAND, static_cast<WPARAM>(id), 0); }

void toggle(Dialog& d, int index) {
  d.checked[index] = !d.checked[index];
  d.focus = index;
  command(d, toggles[index].id);
}

bool makeText(Dialog& d, Text& text, const char* utf8, TTF_Font* font = nullptr,
              SDL_Color colour = SDL_Color{0x1E, 0x1E, 0x1E, 0xFF}) {
  SDL_Surface* s = TTF_RenderUTF8_Blended(font ? font : d.font, utf8, colour);
  if (!s) return false;
  text.texture = SDL_CreateTextureFromSurface(d.renderer, s);
  text.w = s->w;
  text.h = s->h;
  SDL_FreeSurface(s);
  return text.texture != nullptr;
}

void drawText(Dialog& d, const Text& text, int x, int y) {
  const SDL_Rect at{x, y, text.w, text.h};
  SDL_RenderCopy(d.renderer, text.texture, nullptr, &at);
}

void fill(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb) {
  SDL_SetRenderDrawColor(r, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
  SDL_RenderFillRect(r, &rect);
}

void frame(SDL_Renderer* r, SDL_Rect rect, uint32_t rgb, int thickness) {
  for (int i = 0; i < thickness; ++i) {
    SDL_SetRenderDrawColor(r, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
    SDL_RenderDrawRect(r, &rect);
    rect = {rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2};
  }
}

int windowWidth() { return dialogWidthDu * unit + 2 * margin; }
int windowHeight() { return dialogHeightDu * unit + 2 * margin + lineHeight + hintHeight; }

// The file's own name, without its folder.
const char* baseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// What will play, in one line of at most `width` pixels: a long file name
// loses its middle.
void musicLine(TTF_Font* font, int width, char* out, size_t size) {
  if (listenChosen()) {
    // What it listens to, or why it cannot: cut at the end to fit.
    const char* status = listenStatus();
    size_t keep = std::strlen(status);
    for (;;) {
      std::snprintf(out, size, "%.*s%s", static_cast<int>(keep), status, keep < std::strlen(status) ? "\u2026" : "");
      int w = 0, h = 0;
      if (keep == 0 || TTF_SizeUTF8(font, out, &w, &h) != 0 || w <= width) return;
      do --keep;
      while (keep > 0 && (static_cast<unsigned char>(status[keep]) & 0xC0) == 0x80);
    }
  }
  const AudioMusic* music = audioFrontMusic();
  const char* name = baseName(music->path);
  const size_t length = std::strlen(name);
  for (size_t keep = length;; keep = keep > 8 ? keep - keep / 8 : 0) {
    char shown[512];
    if (keep >= length || keep + 1 >= sizeof shown) {
      std::snprintf(shown, sizeof shown, "%s", name);
    } else {
      // Cut at character starts only: UTF-8 continuation bytes are 10xxxxxx.
      size_t head = keep / 2, tail = length - (keep - keep / 2);
      while (head > 0 && (static_cast<unsigned char>(name[head]) & 0xC0) == 0x80) --head;
      while (tail < length && (static_cast<unsigned char>(name[tail]) & 0xC0) == 0x80) ++tail;
      std::snprintf(shown, sizeof shown, "%.*s\u2026%s", static_cast<int>(head), name, name + tail);
    }
    if (!music->path[0]) {
      std::snprintf(out, size, "No music");
    } else if (music->problem == AudioProblem::none) {
      const long seconds = static_cast<long>(music->seconds + 0.5);
      if (seconds >= 3600)
        std::snprintf(out, size, "Music: %s (%ld:%02ld:%02ld)", shown, seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
      else
        std::snprintf(out, size, "Music: %s (%ld:%02ld)", shown, seconds / 60, seconds % 60);
    } else {
      audioProblemMessage(shown, music->failure, out, size);
    }
    int w = 0, h = 0;
    if (keep == 0 || TTF_SizeUTF8(font, out, &w, &h) != 0 || w <= width) return;
  }
}

bool makeLine(Dialog& d) {
  char text[1024];
  musicLine(d.lineFont, windowWidth() - 2 * margin, text, sizeof text);
  if (d.line.texture) SDL_DestroyTexture(d.line.texture);
  d.line = Text{};
  return makeText(d, d.line, text, d.lineFont);
}

void draw(Dialog& d) {
  SDL_Renderer* r = d.renderer;
  fill(r, {0, 0, windowWidth(), windowHeight()}, 0xF0F0F0);
  for (int i = 0; i < toggleCount; ++i) {
    const SDL_Rect area = pixels(toggles[i].du);
    const SDL_Rect box{area.x + 4, area.y + (area.h - boxSide) / 2, boxSide, boxSide};
    fill(r, box, d.pressed == i ? 0xDDE6F4 : 0xFFFFFF);
    frame(r, box, 0x4D4D4D, 1);
    if (d.checked[i])
      drawText(d, d.tick, box.x + (boxSide - d.tick.w) / 2, box.y + (boxSide - d.tick.h) / 2);
    drawText(d, d.labels[i], box.x + boxSide + boxGap, area.y + (area.h - d.labels[i].h) / 2);
    if (d.focus == i) frame(r, area, 0x2A6FDB, 2);
  }
  const SDL_Rect ok = pixels(okDu);
  fill(r, ok, d.pressed == okControl ? 0xC4CCD8 : 0xE1E1E1);
  frame(r, ok, 0x7A7A7A, 1);
  drawText(d, d.ok, ok.x + (ok.w - d.ok.w) / 2, ok.y + (ok.h - d.ok.h) / 2);
  drawText(d, d.line, margin, ok.y + ok.h + (lineHeight + margin - d.line.h) / 2);
  drawText(d, d.hint, margin, ok.y + ok.h + lineHeight + 3 + (hintHeight - d.hint.h) / 2);
  SDL_RenderPresent(r);
}

void handle(Dialog& d, const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const bool again = e.key.repeat != 0;
      switch (e.key.keysym.sym) {
        case SDLK_TAB: {
          const int step = (e.key.keysym.mod & KMOD_SHIFT) ? toggleCount - 1 : 1;
          d.focus = (d.focus + step) % toggleCount;
          break;
        }
        case SDLK_SPACE:
          if (!again) toggle(d, d.focus);
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (!again) command(d, IDOK);
          break;
        case SDLK_ESCAPE:
          if (!again) command(d, IDCANCEL);
          break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) d.pressed = controlAt(e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) {
        const int under = controlAt(e.button.x, e.button.y);
        const int was = d.pressed;
        d.pressed = noControl;
        if (under != was || under == noControl) break;
        if (under == okControl) command(d, IDOK);
        else toggle(d, under);
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) command(d, IDCANCEL);
      break;
    case SDL_QUIT: command(d, IDCANCEL); break;
    case SDL_DROPFILE:
      // Several files at once: the first one plays.
      if (e.drop.file && !d.dropped) {
        d.dropped = true;
        audioFrontReplaceMusic(e.drop.file);
        makeLine(d);
      }
      SDL_free(e.drop.file);
      break;
    case SDL_DROPBEGIN: d.dropped = false; break;
    default: break;
  }
}

void destroy(Text& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
}

// Leaves nothing behind, so the console can start the video afresh, and no
// stale key or close request from the chooser reaches the show.
void tearDown(Dialog& d) {
  for (Text& t : d.labels) destroy(t);
  destroy(d.ok);
  destroy(d.tick);
  destroy(d.line);
  destroy(d.hint);
  if (d.hintFont) TTF_CloseFont(d.hintFont);
  if (d.lineFont) TTF_CloseFont(d.lineFont);
  if (d.font) TTF_CloseFont(d.font);
  if (d.ttfStarted) TTF_Quit();
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  if (d.window) SDL_DestroyWindow(d.window);
  if (d.videoStarted) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    nani_sdl::stopVideo();
  }
}

INT_PTR failed(Dialog& d, const char* what) {
  std::fprintf(stderr, "settings chooser: %s: %s\n", what, SDL_GetError());
  tearDown(d);
  return -1;
}

bool openFont(Dialog& d) {
  for (const char* path : fontPaths) {
    d.font = TTF_OpenFont(path, fontPixels);
    if (d.font) d.lineFont = TTF_OpenFont(path, lineFontPixels);
    if (d.lineFont) d.hintFont = TTF_OpenFont(path, hintFontPixels);
    if (d.font && d.lineFont && d.hintFont) return true;
    if (d.lineFont) TTF_CloseFont(d.lineFont);
    if (d.font) TTF_CloseFont(d.font);
    d.font = nullptr;
    d.lineFont = nullptr;
  }
  SDL_SetError("none of the known font files could be opened (install fonts-dejavu-core)");
  return false;
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC proc, LPARAM initParam) {
  if (!proc) return -1;
  Dialog d;
  d.proc = proc;
  if (!nani_sdl::startVideo()) return failed(d, "cannot open a display");
  d.videoStarted = true;
  if (TTF_Init() != 0) return failed(d, "cannot start the font renderer");
  d.ttfStarted = true;
  if (!openFont(d)) return failed(d, "no font");

  d.window = SDL_CreateWindow("Velvaron", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth(),
                              windowHeight(), SDL_WINDOW_HIDDEN);
  if (!d.window) return failed(d, "cannot create the window");
  nani_sdl::setWindowIcon(d.window);
  d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) return failed(d, "cannot create a renderer");

  for (int i = 0; i < toggleCount; ++i)
    if (!makeText(d, d.labels[i], toggles[i].text)) return failed(d, "cannot render the labels");
  // A check mark from the font when it has one.
  const char* tick = TTF_GlyphIsProvided32(d.font, 0x2713) ? "\u2713" : "x";
  if (!makeText(d, d.ok, "OK") || !makeText(d, d.tick, tick) || !makeLine(d) ||
      !makeText(d, d.hint, hintText, d.hintFont, SDL_Color{0x50, 0x50, 0x50, 0xFF}))
    return failed(d, "cannot render the labels");

  // The procedure sets the boxes before the window shows; the focus then goes
  // to the first tab stop.
  d.proc(handleOf(d), WM_INITDIALOG, 0, initParam);
  d.focus = 0;
  if (!d.ended) {
    // Before mapping, when window managers read it; again after, since SDL
    // writes its own while it shows the window.
    nani_sdl::withoutWindowButtons(d.window);
    SDL_ShowWindow(d.window);
    nani_sdl::withoutWindowButtons(d.window);
    SDL_RaiseWindow(d.window);
  }
  // Polled, not waited for: SDL wakes a waiting loop by sending an X event
  // to the window over a second connection, and when that is still in
  // flight as the window goes away, the X error ends the process.
  bool changed = true;
  while (!d.ended) {
    if (changed) draw(d);
    changed = false;
    SDL_Event e;
    while (!d.ended && SDL_PollEvent(&e)) {
      handle(d, e);
      changed = true;
    }
    if (!changed) SDL_Delay(idleMs);
  }
  const INT_PTR result = d.result;
  tearDown(d);
  return result;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  const int i = toggleIndex(id);
  if (!dialog || i < 0) return FALSE;
  dialogOf(dialog)->checked[i] = check == BST_CHECKED;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  const int i = toggleIndex(id);
  if (!dialog || i < 0) return BST_UNCHECKED;
  return dialogOf(dialog)->checked[i] ? BST_CHECKED : BST_UNCHECKED;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!dialog) return FALSE;
  dialogOf(dialog)->ended = true;
  dialogOf(dialog)->result = result;
  return TRUE;
}
