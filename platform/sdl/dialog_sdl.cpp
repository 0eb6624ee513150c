// The settings chooser: a small modal window in the shape of dialog template
// 101 — three toggles in a row above a full-width OK — driven by the shell's
// dialog procedure through the same calls and messages a Windows dialog
// manager would send.
//
// Keyboard as on a Windows dialog: focus starts on "sound"; Tab and
// Shift+Tab walk sound, fullscreen, loop and the music button where there
// is one (OK is no tab stop); Space toggles the focused box or presses the
// button; Enter is OK; Esc is cancel. A click toggles a box (and focuses it)
// or presses a button, counted when the mouse button comes up over the same
// control it went down on. The window asks the window manager for no close
// button; where one is offered anyway, its close request is cancel, like Esc.
//
// Under the controls up to two lines say what will play, or what is wrong
// with it, beside the "Music…" button that opens the desktop's own file
// chooser (shown only where the desktop has one); music picked there or
// dropped on the window becomes the music (the lines then say so). Below
// them, one line says what can be dropped and one names the show's keys.
//
// Music is read on a thread of its own (audio_front.h); meanwhile the lines
// say "Reading …" and every control works. OK (or Enter) then starts the
// show as soon as the music is read, which the lines say too: the show
// would only wait for it, with no way out but its window's; Esc still
// cancels, whenever pressed.
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio_front.h"
#include "music_line.h"
#include "music_picker.h"
#include "sdl_internal.h"
#include "text_wrap.h"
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
// The music lines, below the controls: two at most, beside the music button.
constexpr int musicLines = 2;
constexpr int lineFontPixels = 13;
constexpr int musicGap = 4;  // above and below the music lines
constexpr int pickWidth = 86, pickHeight = 26, pickGap = 8;
constexpr const char* pickText = "Music\u2026";
// The hints, under the music lines, in the small font: what can be dropped,
// then the show's keys.
constexpr int hintHeight = 16;
constexpr int hintFontPixels = 11;
constexpr const char* dropText = "Drop music files or a folder on this window to play them";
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
constexpr int pickControl = toggleCount + 1;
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
  Text lines[musicLines];
  Text drop;
  Text hint;
  // The files and folders of a drop under way, taken together at its end.
  std::vector<std::string> dropped;
  bool dropping = false;
  Text ok;
  Text tick;
  Text pickLabel;
  MusicPicker picker = MusicPicker::none;  // none: no music button
  MusicPick* pick = nullptr;               // a pick under way
  bool reading = false;                    // the music is being read
  bool startWhenRead = false;              // OK was pressed meanwhile
};

HWND handleOf(Dialog& d) { return reinterpret_cast<HWND>(&d); }
Dialog* dialogOf(HWND handle) { return static_cast<Dialog*>(handle); }

int toggleIndex(int id) {
  for (int i = 0; i < toggleCount; ++i)
    if (toggles[i].id == id) return i;
  return -1;
}

SDL_Rect pixels(const SDL_Rect& du) { return {margin + du.x * unit, margin + du.y * unit, du.w * unit, du.h * unit}; }

int windowWidth() { return dialogWidthDu * unit + 2 * margin; }
int lineSkip(const Dialog& d) { return TTF_FontLineSkip(d.lineFont); }
int musicTop() { return margin + dialogHeightDu * unit + musicGap; }
int hintsTop(const Dialog& d) { return musicTop() + musicLines * lineSkip(d) + musicGap; }
int windowHeight(const Dialog& d) { return hintsTop(d) + 2 * hintHeight + margin / 2; }
SDL_Rect pickRect(const Dialog& d) {
  return {windowWidth() - margin - pickWidth, musicTop() + (musicLines * lineSkip(d) - pickHeight) / 2, pickWidth,
          pickHeight};
}
int musicWidth(const Dialog& d) {
  return windowWidth() - 2 * margin - (d.picker != MusicPicker::none ? pickWidth + pickGap : 0);
}

// Tab stops in order: the boxes, then the music button where there is one.
int tabStops(const Dialog& d) { return toggleCount + (d.picker != MusicPicker::none ? 1 : 0); }
int focusedControl(const Dialog& d) { return d.focus < toggleCount ? d.focus : pickControl; }

int controlAt(const Dialog& d, int x, int y) {
  const SDL_Point p{x, y};
  for (int i = 0; i < toggleCount; ++i) {
    const SDL_Rect r = pixels(toggles[i].du);
    if (SDL_PointInRect(&p, &r)) return i;
  }
  const SDL_Rect pick = pickRect(d);
  if (d.picker != MusicPicker::none && SDL_PointInRect(&p, &pick)) return pickControl;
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

int textWidth(void* font, const char* text, size_t length) {
  char piece[1024];
  std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(length), text);
  int w = 0, h = 0;
  return TTF_SizeUTF8(static_cast<TTF_Font*>(font), piece, &w, &h) == 0 ? w : 1 << 20;
}

// The room for the music lines, for musicLine.
struct LineRoom {
  TTF_Font* font;
  int width;
};

bool fits(void* context, const char* text) {
  const LineRoom* room = static_cast<const LineRoom*>(context);
  TextPiece lines[musicLines];
  return textWrap(text, room->width, musicLines, textWidth, room->font, lines) > 0;
}

void destroy(Text& t) {
  if (t.texture) SDL_DestroyTexture(t.texture);
  t.texture = nullptr;
}

bool makeLine(Dialog& d) {
  char text[1024];
  const int width = musicWidth(d);
  LineRoom room{d.lineFont, width};
  musicLine(fits, &room, text, sizeof text, d.startWhenRead);
  TextPiece pieces[musicLines];
  int count = textWrap(text, width, musicLines, textWidth, d.lineFont, pieces);
  if (count == 0) {  // nothing shorter would fit: the whole text on one line
    pieces[0] = TextPiece{0, std::strlen(text)};
    count = 1;
  }
  for (int i = 0; i < musicLines; ++i) {
    destroy(d.lines[i]);
    d.lines[i] = Text{};
    if (i >= count || pieces[i].length == 0) continue;
    char line[1024];
    std::snprintf(line, sizeof line, "%.*s", static_cast<int>(pieces[i].length), text + pieces[i].start);
    if (!makeText(d, d.lines[i], line, d.lineFont)) return false;
  }
  return true;
}

void draw(Dialog& d) {
  SDL_Renderer* r = d.renderer;
  fill(r, {0, 0, windowWidth(), windowHeight(d)}, 0xF0F0F0);
  for (int i = 0; i < toggleCount; ++i) {
    const SDL_Rect area = pixels(toggles[i].du);
    const SDL_Rect box{area.x + 4, area.y + (area.h - boxSide) / 2, boxSide, boxSide};
    fill(r, box, d.pressed == i ? 0xDDE6F4 : 0xFFFFFF);
    frame(r, box, 0x4D4D4D, 1);
    if (d.checked[i]) drawText(d, d.tick, box.x + (boxSide - d.tick.w) / 2, box.y + (boxSide - d.tick.h) / 2);
    drawText(d, d.labels[i], box.x + boxSide + boxGap, area.y + (area.h - d.labels[i].h) / 2);
    if (focusedControl(d) == i) frame(r, area, 0x2A6FDB, 2);
  }
  const SDL_Rect ok = pixels(okDu);
  fill(r, ok, d.pressed == okControl ? 0xC4CCD8 : 0xE1E1E1);
  frame(r, ok, 0x7A7A7A, 1);
  drawText(d, d.ok, ok.x + (ok.w - d.ok.w) / 2, ok.y + (ok.h - d.ok.h) / 2);
  // The lines sit in the middle of their two lines' room.
  const int used = (d.lines[1].texture ? 2 : 1) * lineSkip(d);
  for (int i = 0; i < musicLines; ++i)
    if (d.lines[i].texture)
      drawText(d, d.lines[i], margin, musicTop() + (musicLines * lineSkip(d) - used) / 2 + i * lineSkip(d));
  if (d.picker != MusicPicker::none) {
    const SDL_Rect pick = pickRect(d);
    fill(r, pick, d.pressed == pickControl || d.pick ? 0xC4CCD8 : 0xE1E1E1);
    frame(r, pick, 0x7A7A7A, 1);
    drawText(d, d.pickLabel, pick.x + (pick.w - d.pickLabel.w) / 2, pick.y + (pick.h - d.pickLabel.h) / 2);
    if (focusedControl(d) == pickControl) {
      frame(r, pick, 0x2A6FDB, 2);
    }
  }
  drawText(d, d.drop, margin, hintsTop(d) + (hintHeight - d.drop.h) / 2);
  drawText(d, d.hint, margin, hintsTop(d) + hintHeight + (hintHeight - d.hint.h) / 2);
  SDL_RenderPresent(r);
}

// Opens the desktop's file chooser; the chooser's loop then waits for it.
void startPick(Dialog& d) {
  char parent[64];
  nani_sdl::portalParent(d.window, parent, sizeof parent);
  std::string error;
  d.pick = musicPickStart(d.picker, parent, &error);
  if (!d.pick) std::fprintf(stderr, "settings chooser: cannot pick music: %s\n", error.c_str());
}

// Files (or folders) picked or dropped together become the music, played one
// after the other.
void takeMusic(Dialog& d, const std::vector<std::string>& paths) {
  std::vector<const char*> names;
  for (const std::string& path : paths) names.push_back(path.c_str());
  audioFrontReplaceMusicList(names.data(), static_cast<int>(names.size()));
  d.reading = audioFrontMusicReading() != nullptr;
  makeLine(d);
}

// OK: the show starts now, or once its music is read.
void confirm(Dialog& d) {
  if (!d.reading) return command(d, IDOK);
  d.startWhenRead = true;
  makeLine(d);
}

// The reading has ended: the lines say what was read, and an OK pressed
// meanwhile takes effect.
void checkReading(Dialog& d, bool* changed) {
  if (!d.reading || audioFrontMusicReading()) return;
  d.reading = false;
  makeLine(d);
  *changed = true;
  if (d.startWhenRead) command(d, IDOK);
}

// The pick has ended: what was picked becomes the music, as a drop would.
void endPick(Dialog& d, const std::vector<std::string>& paths, const std::string& error) {
  musicPickEnd(d.pick);
  d.pick = nullptr;
  if (!error.empty()) std::fprintf(stderr, "settings chooser: cannot pick music: %s\n", error.c_str());
  if (!paths.empty()) takeMusic(d, paths);
}

void handle(Dialog& d, const SDL_Event& e) {
  // While the desktop's chooser is open, this one waits for it; only a
  // request to quit gets through, and ends both.
  if (d.pick && e.type != SDL_QUIT && !(e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
    return;
  }
  switch (e.type) {
    case SDL_KEYDOWN: {
      const bool again = e.key.repeat != 0;
      switch (e.key.keysym.sym) {
        case SDLK_TAB: {
          const int stops = tabStops(d);
          const int step = (e.key.keysym.mod & KMOD_SHIFT) ? stops - 1 : 1;
          d.focus = (d.focus + step) % stops;
          break;
        }
        case SDLK_SPACE:
          if (again) break;
          if (focusedControl(d) == pickControl)
            startPick(d);
          else
            toggle(d, d.focus);
          break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
          if (!again) confirm(d);
          break;
        case SDLK_ESCAPE:
          if (!again) command(d, IDCANCEL);
          break;
        default: break;
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) d.pressed = controlAt(d, e.button.x, e.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) {
        const int under = controlAt(d, e.button.x, e.button.y);
        const int was = d.pressed;
        d.pressed = noControl;
        if (under != was || under == noControl) break;
        if (under == okControl) {
          confirm(d);
        } else if (under == pickControl) {
          d.focus = toggleCount;
          startPick(d);
        } else {
          toggle(d, under);
        }
      }
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) command(d, IDCANCEL);
      break;
    case SDL_QUIT: command(d, IDCANCEL); break;
    case SDL_DROPFILE:
      // Several files (or folders) at once play one after the other.
      if (e.drop.file) d.dropped.emplace_back(e.drop.file);
      SDL_free(e.drop.file);
      if (d.dropping) break;
      [[fallthrough]];  // a file dropped on its own, without a drop around it
    case SDL_DROPCOMPLETE:
      if (!d.dropped.empty()) takeMusic(d, d.dropped);
      d.dropped.clear();
      d.dropping = false;
      break;
    case SDL_DROPBEGIN:
      d.dropped.clear();
      d.dropping = true;
      break;
    default: break;
  }
}

// Leaves nothing behind, so the console can start the video afresh, and no
// stale key or close request from the chooser reaches the show.
void tearDown(Dialog& d) {
  for (Text& t : d.labels) destroy(t);
  destroy(d.ok);
  destroy(d.tick);
  for (Text& t : d.lines) destroy(t);
  destroy(d.pickLabel);
  destroy(d.drop);
  destroy(d.hint);
  musicPickEnd(d.pick);
  d.pick = nullptr;
  if (d.hintFont) TTF_CloseFont(d.hintFont);
  if (d.lineFont) TTF_CloseFont(d.lineFont);
  if (d.font) TTF_CloseFont(d.font);
  if (d.ttfStarted) TTF_Quit();
  if (d.renderer) SDL_DestroyRenderer(d.renderer);
  if (d.window) SDL_DestroyWindow(d.window);
  if (d.videoStarted) {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    nani_sdl::stopVideo(d.result != 0);
  }
}

INT_PTR failed(Dialog& d, const char* what) {
  std::fprintf(stderr, "settings chooser: %s: %s\n", what, SDL_GetError());
  tearDown(d);
  // The show goes on without a chooser to say what is wrong with its music
  // (and may never get to play it, with no display): said here, once read.
  audioFrontMusic();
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

  d.picker = musicPickerFind();
  d.reading = audioFrontMusicReading() != nullptr;
  d.window = SDL_CreateWindow("Velvaron", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth(),
                              windowHeight(d), SDL_WINDOW_HIDDEN);
  if (!d.window) return failed(d, "cannot create the window");
  nani_sdl::setWindowIcon(d.window);
  d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_SOFTWARE);
  if (!d.renderer) return failed(d, "cannot create a renderer");

  for (int i = 0; i < toggleCount; ++i)
    if (!makeText(d, d.labels[i], toggles[i].text)) return failed(d, "cannot render the labels");
  // A check mark from the font when it has one.
  const char* tick = TTF_GlyphIsProvided32(d.font, 0x2713) ? "\u2713" : "x";
  if (!makeText(d, d.ok, "OK") || !makeText(d, d.tick, tick) || !makeText(d, d.pickLabel, pickText) || !makeLine(d) ||
      !makeText(d, d.drop, dropText, d.hintFont, SDL_Color{0x50, 0x50, 0x50, 0xFF}) ||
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
    checkReading(d, &changed);
    if (d.ended) break;
    if (d.pick) {
      std::vector<std::string> paths;
      std::string error;
      if (musicPickDone(d.pick, &paths, &error)) {
        endPick(d, paths, error);
        changed = true;
      }
    }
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
