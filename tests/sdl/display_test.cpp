// The SDL display side against a real X screen: console, surface, keyboard,
// the settings chooser, and what happens without any display. Key presses
// and clicks are put into SDL's queue here; show_test.sh sends real ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "audio_front.h"
#include "bass.h"
#include "ico_decode.h"
#include "live_console.h"
#include "nani_icon_data.h"
#include "sdl_internal.h"
#include "test_tracks.h"
#include "win.h"

namespace {

// ---- icon file reading -------------------------------------------------

// A 32 x 32 16-colour icon: palette entry i is (r, g, b) = (i, 2i, 3i) * 5,
// pixel (x, y) takes colour (x + y) % 16, and the mask hides the pixels whose
// x equals y.
std::vector<uint8_t> sampleIcon() {
  std::vector<uint8_t> f;
  const auto u16 = [&f](unsigned v) {
    f.push_back(v & 0xFF);
    f.push_back(v >> 8);
  };
  const auto u32 = [&](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u16(0);
  u16(1);
  u16(1);  // directory: one icon
  f.insert(f.end(), {32, 32, 16, 0});
  u16(1);
  u16(4);
  u32(744);
  u32(22);
  u32(40);
  u32(32);
  u32(64);
  u16(1);
  u16(4);
  u32(0);
  u32(640);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  for (int i = 0; i < 16; ++i) f.insert(f.end(), {uint8_t(15 * i), uint8_t(10 * i), uint8_t(5 * i), 0});
  for (int row = 31; row >= 0; --row)  // bottom-up
    for (int x = 0; x < 32; x += 2) f.push_back(uint8_t((((x + row) % 16) << 4) | ((x + 1 + row) % 16)));
  for (int row = 31; row >= 0; --row)
    for (int byte = 0; byte < 4; ++byte) f.push_back(row / 8 == byte ? uint8_t(0x80 >> (row % 8)) : 0);
  return f;
}

TEST(IconFile, ColoursRowsAndMask) {
  const std::vector<uint8_t> file = sampleIcon();
  ASSERT_EQ(file.size(), 22u + 744u);
  uint32_t argb[iconSide * iconSide];
  ASSERT_TRUE(decodeIcon(file.data(), file.size(), argb));
  for (int y = 0; y < iconSide; ++y)
    for (int x = 0; x < iconSide; ++x) {
      const uint32_t i = (x + y) % 16;
      const uint32_t want = x == y ? 0 : 0xFF000000u | (5 * i) << 16 | (10 * i) << 8 | (15 * i);
      ASSERT_EQ(argb[y * iconSide + x], want) << "x " << x << " y " << y;
    }
}

TEST(IconFile, RejectsWhatItCannotRead) {
  struct Damage {
    const char* what;
    size_t at;
    uint8_t value;
  };
  const Damage cases[] = {
      {"not an icon (cursor type)", 2, 2},
      {"no images", 4, 0},
      {"entry not 32 wide", 6, 16},
      {"header size", 22, 12},
      {"8 bits a pixel", 36, 8},
      {"compressed", 38, 1},
      {"image offset past the end", 18, 0xF0},
  };
  for (const Damage& d : cases) {
    std::vector<uint8_t> file = sampleIcon();
    file[d.at] = d.value;
    uint32_t argb[iconSide * iconSide] = {};
    EXPECT_FALSE(decodeIcon(file.data(), file.size(), argb)) << d.what;
    EXPECT_EQ(argb[0], 0u) << d.what << ": output touched";
  }
  std::vector<uint8_t> file = sampleIcon();
  uint32_t argb[iconSide * iconSide];
  EXPECT_FALSE(decodeIcon(file.data(), file.size() - 1, argb)) << "mask cut short";
  EXPECT_FALSE(decodeIcon(file.data(), 10, argb)) << "directory cut short";
  EXPECT_FALSE(decodeIcon(nullptr, 0, argb));
}

TEST(IconFile, TheProgramsOwnIconReads) {
  if (naniIconSize == 0) GTEST_SKIP() << "this build carries no icon";
  uint32_t argb[iconSide * iconSide];
  ASSERT_TRUE(decodeIcon(naniIcon, naniIconSize, argb));
  int lit = 0;
  for (uint32_t p : argb) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 0) << "the icon is all black";
}

// ---- key numbering ------------------------------------------------------

TEST(KeyNumbers, WindowsVirtualKeys) {
  struct Case {
    SDL_Keycode key;
    SDL_Scancode scancode;
    int code;
  };
  const Case cases[] = {
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},
      {SDLK_i, SDL_SCANCODE_I, 73},
      {SDLK_u, SDL_SCANCODE_U, 85},
      {SDLK_a, SDL_SCANCODE_A, 65},
      {SDLK_z, SDL_SCANCODE_Z, 90},
      {SDLK_0, SDL_SCANCODE_0, 48},
      {SDLK_9, SDL_SCANCODE_9, 57},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
      {SDLK_TAB, SDL_SCANCODE_TAB, 9},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},
      {SDLK_UP, SDL_SCANCODE_UP, 38},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
      {SDLK_F1, SDL_SCANCODE_F1, 112},
      {SDLK_F12, SDL_SCANCODE_F12, 123},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},
      // a layout that puts another character on a letter's key
      {0xE9 /* é */, SDL_SCANCODE_U, 85},
      {0xE0 /* à */, SDL_SCANCODE_0, 48},
      {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0xFF},
  };
  for (const Case& c : cases) EXPECT_EQ(nani_sdl::virtualKeyOf(c.key, c.scancode), c.code) << SDL_GetKeyName(c.key);
}

// ---- console and surface on a real screen --------------------------------

const ptc::Format format32(32, 0xFF0000, 0xFF00, 0xFF, 0);

void pushKey(SDL_Keycode key, bool repeat = false, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

void pushWindowClose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

uint32_t screenPixel(ptc::Console&, int x, int y) {
  if (nani_sdl::screen().direct) {
    // What the window hands the window system.
    SDL_Surface* shown = SDL_GetWindowSurface(nani_sdl::screen().window);
    EXPECT_NE(shown, nullptr) << SDL_GetError();
    if (!shown || x >= shown->w || y >= shown->h) return 0xDEADBEEF;
    uint32_t p = 0;
    SDL_ConvertPixels(1, 1, shown->format->format,
                      static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch + x * shown->format->BytesPerPixel,
                      shown->pitch, SDL_PIXELFORMAT_RGB888, &p, 4);
    return p & 0xFFFFFF;
  }
  // Read the window's pixels, not the renderer's logical picture.
  uint32_t p = 0;
  const SDL_Rect r{x, y, 1, 1};
  EXPECT_EQ(SDL_RenderReadPixels(nani_sdl::screen().renderer, &r, SDL_PIXELFORMAT_RGB888, &p, 4), 0) << SDL_GetError();
  return p & 0xFFFFFF;
}

// Fills the surface, presents it and reads back what the window shows.
void present(ptc::Console& console, ptc::Surface& surface, uint32_t colour) {
  uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
  for (int i = 0; i < console.width() * console.height(); ++i) pixels[i] = colour;
  surface.unlock();
  surface.copy(console);
  console.update();
}

TEST(Console, WindowedShowsThePictureAtItsSize) {
  ptc::Console console;
  EXPECT_TRUE(console.option("windowed output"));
  EXPECT_TRUE(console.option("hide cursor"));
  EXPECT_FALSE(console.option("sparkles"));
  console.open("nani", 1024, 768, format32, 0);
  ASSERT_EQ(console.width(), 1024);
  ASSERT_EQ(console.height(), 768);
  int w = 0, h = 0;
  SDL_GetWindowSize(nani_sdl::screen().window, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_STREQ(SDL_GetWindowTitle(nani_sdl::screen().window), "nani");
  EXPECT_EQ(SDL_GetWindowFlags(nani_sdl::screen().window) & SDL_WINDOW_FULLSCREEN, 0u);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  ptc::Surface surface(console.width(), console.height(), format32);
  const uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
  for (int i = 0; i < 1024 * 768; ++i) ASSERT_EQ(pixels[i], 0u) << "surface not black at " << i;
  surface.unlock();
  EXPECT_EQ(surface.lock(), pixels) << "the frame buffer moved";
  surface.unlock();

  present(console, surface, 0x123456);
  EXPECT_EQ(screenPixel(console, 0, 0), 0x123456u);
  EXPECT_EQ(screenPixel(console, 1023, 767), 0x123456u);
  // One pixel set: the picture is not scaled or shifted.
  static_cast<uint32_t*>(surface.lock())[100 * 1024 + 200] = 0xFF8000;
  surface.unlock();
  surface.copy(console);
  console.update();
  EXPECT_EQ(screenPixel(console, 200, 100), 0xFF8000u);
  EXPECT_EQ(screenPixel(console, 201, 100), 0x123456u);

  console.close();
  EXPECT_THROW(console.update(), ptc::DynamicError);
}

TEST(Console, FullScreenCoversTheDesktopWithBars) {
  ptc::Console console;
  console.option("fullscreen output");
  console.open("nani", 1024, 768, format32, 0);
  SDL_Rect desktop;
  ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(nani_sdl::screen().window, &w, &h);
  EXPECT_EQ(w, desktop.w);
  EXPECT_EQ(h, desktop.h);
  EXPECT_EQ(console.width(), 1024) << "the picture keeps the size asked for";
  EXPECT_EQ(console.height(), 768);

  ptc::Surface surface(console.width(), console.height(), format32);
  present(console, surface, 0x00FF00);
  EXPECT_EQ(screenPixel(console, w / 2, h / 2), 0x00FF00u);
  if (w * 3 < h * 4) {  // a screen taller than 4:3 (1280 x 1024 here): bars above and below
    EXPECT_EQ(screenPixel(console, w / 2, 0), 0u);
    EXPECT_EQ(screenPixel(console, w / 2, h - 1), 0u);
  }
}

// Serves the window until its size settles at w x h (the X server answers
// when it gets to it: half a minute at most, a hang).
bool settlesAt(ptc::Console& console, int w, int h) {
  int ww = 0, wh = 0;
  for (const Uint32 until = SDL_GetTicks() + 30000; SDL_GetTicks() < until;) {
    console.update();
    SDL_GetWindowSize(nani_sdl::screen().window, &ww, &wh);
    if (ww == w && wh == h) return true;
    SDL_Delay(10);
  }
  ADD_FAILURE() << "the window is " << ww << "x" << wh << ", not " << w << "x" << h;
  return false;
}

// F11 and Alt+Enter switch between the window and the whole screen at the
// next serving of the window; neither they nor Alt itself reach the show as
// key presses, and the picture fills its new place at the next frame.
TEST(Console, FullScreenKeysToggleAndStayTheConsoles) {
  struct Press {
    SDL_Keycode key;
    Uint16 mod;
  };
  const Press toggles[][2] = {{{SDLK_F11, KMOD_NONE}, {SDLK_UNKNOWN, 0}},
                              {{SDLK_LALT, KMOD_LALT}, {SDLK_RETURN, KMOD_LALT}},
                              {{SDLK_RALT, KMOD_RALT}, {SDLK_KP_ENTER, KMOD_RALT}}};
  for (const char* start : {"windowed output", "fullscreen output"}) {
    ptc::Console console;
    console.option(start);
    console.open("nani", 1024, 768, format32, 0);
    ptc::Surface surface(console.width(), console.height(), format32);
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);
    bool full = start[0] == 'f';
    while (console.key()) console.read();
    for (const auto& toggle : toggles) {
      for (const Press& p : toggle)
        if (p.key != SDLK_UNKNOWN) pushKey(p.key, false, p.mod);
      full = !full;
      SCOPED_TRACE(std::string(start) + ", " + SDL_GetKeyName(toggle[1].key ? toggle[1].key : toggle[0].key));
      ASSERT_TRUE(full ? settlesAt(console, desktop.w, desktop.h) : settlesAt(console, 1024, 768));
      EXPECT_FALSE(console.key()) << "a full-screen key reached the show as " << console.read().code();
      EXPECT_EQ((SDL_GetWindowFlags(nani_sdl::screen().window) & SDL_WINDOW_FULLSCREEN) != 0, full);
      present(console, surface, 0x3060C0);
      EXPECT_EQ(screenPixel(console, 0, full ? 32 : 0), 0x3060C0u) << "the picture's top left corner";
      if (full) {
        EXPECT_EQ(screenPixel(console, 0, 31), 0u) << "the bar above the picture";
      }
    }
    // A repeat of a held F11 is no new press; Enter alone is the show's.
    pushKey(SDLK_F11, true);
    pushKey(SDLK_RETURN);
    console.update();
    EXPECT_EQ((SDL_GetWindowFlags(nani_sdl::screen().window) & SDL_WINDOW_FULLSCREEN) != 0, full);
    ASSERT_TRUE(console.key());
    EXPECT_EQ(console.read().code(), 13);
    EXPECT_FALSE(console.key());
  }
}

TEST(Console, KeysQueueInOrderAndCloseIsEscape) {
  ptc::Console console;
  console.option("windowed output");
  EXPECT_FALSE(console.key()) << "keys before open";
  console.open("nani", 1024, 768, format32, 0);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  while (console.key()) console.read();

  pushKey(SDLK_u);
  pushKey(SDLK_u, true);  // held: the keyboard's repeat counts as another press
  pushKey(SDLK_i);
  pushWindowClose();
  pushKey(SDLK_a);
  ASSERT_TRUE(console.key());
  ASSERT_TRUE(console.key()) << "asking consumed the press";
  for (int want : {85, 85, 73, 27, 65}) {
    ASSERT_TRUE(console.key());
    EXPECT_EQ(console.read().code(), want);
  }
  EXPECT_FALSE(console.key());

  // More presses than the queue holds between two reads: the first ones are
  // kept in order, the rest dropped.
  for (int i = 0; i < 100; ++i) pushKey(i % 2 ? SDLK_u : SDLK_i);
  console.update();
  int n = 0;
  for (; console.key(); ++n) EXPECT_EQ(console.read().code(), n % 2 ? 85 : 73);
  EXPECT_EQ(n, KeyRing::capacity);
}

TEST(Console, RefusesWhatItCannotShow) {
  { ptc::Console never_opened; }
  ptc::Console console;
  const ptc::Format format16(16, 0xF800, 0x7E0, 0x1F, 0);
  EXPECT_THROW(console.open("nani", 1024, 768, format16, 0), ptc::DynamicError);
  EXPECT_THROW(console.open("nani", 0, 768, format32, 0), ptc::DynamicError);
  EXPECT_THROW(ptc::Surface(0, 10, format32), ptc::DynamicError);
  EXPECT_THROW(ptc::Surface(10, 10, format16), ptc::DynamicError);
  ptc::Surface small(10, 10, format32);
  EXPECT_THROW(small.copy(console), ptc::DynamicError) << "console not open";
  console.open("nani", 1024, 768, format32, 0);
  try {
    small.copy(console);
    ADD_FAILURE() << "a surface of another size was copied";
  } catch (const ptc::DynamicError& e) {
    EXPECT_NE(std::strstr(e.message(), "size"), nullptr) << e.message();
  }
}

// ---- pace and stats ---------------------------------------------------------

// A virtual screen reports no refresh rate: no synchronised renderer is
// tried, a timer keeps the show's 60 Hz, and NANI_UNPACED=1 leaves the pace
// to the machine. NANI_FAKE_REFRESH stands in for a synchronised display,
// whose rate --rate display takes. Window or full screen, the picture is
// scaled straight into the window's pixels.
TEST(Console, PacingAndPresenterOnAVirtualScreen) {
  SDL_DisplayMode mode{};
  ASSERT_EQ(nani_sdl::startVideo(), true);
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
  nani_sdl::stopVideo();
  if (mode.refresh_rate != 0) GTEST_SKIP() << "this screen reports " << mode.refresh_rate << " Hz";
  using Pacing = LivePacing;
  struct Case {
    const char* unpaced;  // NANI_UNPACED, or nullptr for unset
    const char* fake;     // NANI_FAKE_REFRESH, or nullptr for unset
    int chosenRate;
    const char* output;
    Pacing pacing;
    int refreshHz, showRate;
  };
  const Case cases[] = {
      {nullptr, nullptr, 60, "windowed output", Pacing::timer, 0, 60},
      {"0", nullptr, 60, "windowed output", Pacing::timer, 0, 60},
      {"", nullptr, 60, "fullscreen output", Pacing::timer, 0, 60},
      {"1", nullptr, 60, "windowed output", Pacing::unpaced, 0, 60},
      {"1", nullptr, 60, "fullscreen output", Pacing::unpaced, 0, 60},
      {nullptr, nullptr, showRateDisplay, "windowed output", Pacing::timer, 0, 60},
      {nullptr, "144", 60, "windowed output", Pacing::vsync, 144, 60},
      {nullptr, "144", showRateDisplay, "windowed output", Pacing::vsync, 144, 144},
      {nullptr, "30", 85, "fullscreen output", Pacing::vsync, 30, 85},
      {nullptr, "0", 60, "windowed output", Pacing::timer, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unpaced ? c.unpaced : "unset") + ", fake " + (c.fake ? c.fake : "unset") + ", rate " +
                 std::to_string(c.chosenRate) + ", " + c.output);
    if (c.unpaced)
      setenv("NANI_UNPACED", c.unpaced, 1);
    else
      unsetenv("NANI_UNPACED");
    if (c.fake)
      setenv("NANI_FAKE_REFRESH", c.fake, 1);
    else
      unsetenv("NANI_FAKE_REFRESH");
    showRateChoose(c.chosenRate);
    ptc::Console console;
    console.option(c.output);
    console.open("nani", 1024, 768, format32, 0);
    EXPECT_EQ(liveConsoleOpen()->pacing, c.pacing);
    EXPECT_EQ(liveConsoleOpen()->refreshHz, c.refreshHz);
    EXPECT_EQ(liveConsoleOpen()->clock.rate, c.showRate);
    const bool windowed = c.output[0] == 'w';
    EXPECT_TRUE(nani_sdl::screen().direct) << (windowed ? "windowed" : "full screen");
    EXPECT_EQ(nani_sdl::screen().renderer, nullptr);
  }
  unsetenv("NANI_UNPACED");
  unsetenv("NANI_FAKE_REFRESH");
  showRateChoose(showRateDefault);
}

// ---- the settings chooser ----------------------------------------------

struct Call {
  UINT message;
  int id;
  UINT checked;  // the box's state as the procedure read it
};
std::vector<Call> calls;
std::vector<SDL_Event> script;  // what the viewer does once the chooser is up
bool endInInit = false;

void pushMouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  script.push_back(e);
}
void scriptKey(SDL_Keycode key, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  script.push_back(e);
}

INT_PTR CALLBACK recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    calls.push_back({message, 0, 0});
    CheckDlgButton(dialog, 1001, BST_CHECKED);
    CheckDlgButton(dialog, 1000, BST_CHECKED);
    CheckDlgButton(dialog, 1002, BST_UNCHECKED);
    if (endInInit) EndDialog(dialog, 7);
    for (SDL_Event& e : script) SDL_PushEvent(&e);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  const int id = static_cast<int>(LOWORD(wParam));
  calls.push_back({message, id, IsDlgButtonChecked(dialog, id)});
  if (id == IDOK) EndDialog(dialog, 1);
  if (id == IDCANCEL) EndDialog(dialog, 0);
  return FALSE;
}

INT_PTR runChooser() {
  calls.clear();
  return DialogBoxParamA(nullptr, MAKEINTRESOURCEA(101), nullptr, recordingProc, 0);
}

std::vector<std::pair<int, UINT>> commands() {
  std::vector<std::pair<int, UINT>> out;
  for (const Call& c : calls)
    if (c.message == WM_COMMAND) out.push_back({c.id, c.id >= 1000 ? c.checked : 9});
  return out;
}

TEST(Chooser, KeyboardWalksTheBoxesAndEnterConfirms) {
  script.clear();
  scriptKey(SDLK_TAB);               // sound -> fullscreen
  scriptKey(SDLK_SPACE);             // fullscreen off
  scriptKey(SDLK_TAB);               // -> loop
  scriptKey(SDLK_SPACE);             // loop on
  scriptKey(SDLK_TAB);               // -> sound again: OK is no stop
  scriptKey(SDLK_SPACE);             // sound off
  scriptKey(SDLK_TAB, KMOD_LSHIFT);  // back to loop
  scriptKey(SDLK_SPACE);             // loop off
  scriptKey(SDLK_RETURN);
  ASSERT_EQ(runChooser(), 1);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().message, WM_INITDIALOG);
  const std::vector<std::pair<int, UINT>> want = {
      {1001, BST_UNCHECKED}, {1002, BST_CHECKED}, {1000, BST_UNCHECKED}, {1002, BST_UNCHECKED}, {IDOK, 9}};
  EXPECT_EQ(commands(), want);
}

TEST(Chooser, SpaceFirstTogglesSound) {
  script.clear();
  scriptKey(SDLK_SPACE);
  scriptKey(SDLK_SPACE);
  scriptKey(SDLK_ESCAPE);
  ASSERT_EQ(runChooser(), 0);
  const std::vector<std::pair<int, UINT>> want = {{1000, BST_UNCHECKED}, {1000, BST_CHECKED}, {IDCANCEL, 9}};
  EXPECT_EQ(commands(), want);
}

TEST(Chooser, CancelByEscOrCloseRequest) {
  for (Uint32 how : {Uint32(SDL_WINDOWEVENT), Uint32(SDL_QUIT)}) {
    script.clear();
    SDL_Event e{};
    e.type = how;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    script.push_back(e);
    ASSERT_EQ(runChooser(), 0) << how;
    const std::vector<std::pair<int, UINT>> want = {{IDCANCEL, 9}};
    EXPECT_EQ(commands(), want) << how;
  }
}

TEST(Chooser, ClicksToggleBoxesAndPressOk) {
  // Pixel centres of the controls: loop, sound, then OK; a press that ends
  // over another control does nothing.
  script.clear();
  pushMouse(SDL_MOUSEBUTTONDOWN, 212, 24);
  pushMouse(SDL_MOUSEBUTTONUP, 212, 24);  // loop on
  pushMouse(SDL_MOUSEBUTTONDOWN, 320, 24);
  pushMouse(SDL_MOUSEBUTTONUP, 30, 24);  // sound pressed, released on fullscreen
  pushMouse(SDL_MOUSEBUTTONDOWN, 320, 24);
  pushMouse(SDL_MOUSEBUTTONUP, 320, 24);  // sound off
  scriptKey(SDLK_SPACE);                  // the click moved the focus to sound
  pushMouse(SDL_MOUSEBUTTONDOWN, 194, 71);
  pushMouse(SDL_MOUSEBUTTONUP, 194, 71);  // OK
  ASSERT_EQ(runChooser(), 1);
  const std::vector<std::pair<int, UINT>> want = {
      {1002, BST_CHECKED}, {1000, BST_UNCHECKED}, {1000, BST_CHECKED}, {IDOK, 9}};
  EXPECT_EQ(commands(), want);
}

TEST(Chooser, EndedDuringInitNeverWaits) {
  script.clear();
  endInInit = true;
  EXPECT_EQ(runChooser(), 7);
  endInInit = false;
  EXPECT_TRUE(commands().empty());
}

TEST(Chooser, LeavesNoWindowOrEventsForTheShow) {
  script.clear();
  scriptKey(SDLK_RETURN);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  script.push_back(quit);  // still queued when Enter ends the chooser
  scriptKey(SDLK_u);
  ASSERT_EQ(runChooser(), 1);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video left running";

  ptc::Console console;
  console.option("windowed output");
  try {
    console.open("nani", 1024, 768, format32, 0);
  } catch (const ptc::DynamicError& e) {
    FAIL() << e.message();
  }
  EXPECT_FALSE(console.key()) << "a leftover from the chooser reached the show";
}

// Files dropped on the chooser replace the music the show asked for, under
// the show's own stream handle: here 0, since the show's file was missing.
// Several dropped together play one after the other; one that cannot be
// played is left out.
TEST(Chooser, DroppedFilesBecomeTheMusic) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string tone = audioTestToneFile("drop_tone.ogg", 44100, audioTestBinHz(12), audioTestBinHz(12), 0.8);
  const std::string text = audioTestRawFile("drop_notes.ogg", std::string(4096, 't'));
  ASSERT_FALSE(tone.empty());
  struct Case {
    std::vector<std::string> dropped;
    AudioProblem problem;
    int files;
    int skipped;
  };
  const Case cases[] = {
      {{tone}, AudioProblem::none, 1, 0},
      {{text}, AudioProblem::unknownFormat, 0, 0},
      {{text, tone, tone}, AudioProblem::none, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dropped.size());
    audioFrontNameMusic(nullptr);  // the earlier drop named the music
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr));
    testing::internal::CaptureStderr();
    // A stream at once, found unplayable by its reading.
    const HSTREAM stream = BASS_StreamCreateFile(0, "no-such-folder/song.ogg", 0, 0, 0);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(audioFrontMusic()->problem, AudioProblem::missing);
    testing::internal::GetCapturedStderr();
    script.clear();
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    script.push_back(e);
    for (const std::string& file : c.dropped) {
      e.type = SDL_DROPFILE;
      e.drop.file = SDL_strdup(file.c_str());  // the chooser frees it, as SDL's own
      script.push_back(e);
    }
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    script.push_back(e);
    scriptKey(SDLK_RETURN);
    testing::internal::CaptureStderr();
    ASSERT_EQ(runChooser(), 1);
    const std::string said = testing::internal::GetCapturedStderr();
    script.clear();
    const bool plays = c.files > 0;
    EXPECT_EQ(std::string(audioFrontMusic()->path), c.dropped.front());
    EXPECT_EQ(audioFrontMusic()->problem, c.problem);
    EXPECT_EQ(audioFrontMusic()->files, c.files);
    EXPECT_EQ(audioFrontMusic()->skipped, c.skipped);
    if (c.skipped) {
      EXPECT_NE(said.find("drop_notes.ogg\xe2\x80\x9d cannot be played"), std::string::npos) << said;
    }
    EXPECT_EQ(BASS_StreamPlay(stream, 0, BASS_SAMPLE_LOOP), plays ? TRUE : FALSE);
    float spectrum[1024] = {};
    bool heard = false;
    for (const Uint32 until = SDL_GetTicks() + 60000; SDL_GetTicks() < until && plays && !heard; SDL_Delay(10))
      heard = BASS_ChannelGetData(stream, spectrum, BASS_DATA_FFT2048) == 4096 && spectrum[12] > 0.3f;
    EXPECT_EQ(heard, plays);
    EXPECT_TRUE(BASS_Free());
  }
  audioFrontNameMusic(nullptr);
  std::remove(tone.c_str());
  std::remove(text.c_str());
}

TEST(Chooser, BoxCallsOnUnknownIds) {
  EXPECT_EQ(IsDlgButtonChecked(nullptr, 1000), BST_UNCHECKED);
  EXPECT_EQ(CheckDlgButton(nullptr, 1000, BST_CHECKED), FALSE);
  EXPECT_EQ(EndDialog(nullptr, 1), FALSE);
}

TEST(Clock, CountsMilliseconds) {
  const DWORD before = timeGetTime();
  SDL_Delay(50);
  const DWORD passed = timeGetTime() - before;
  EXPECT_GE(passed, 50u);
  EXPECT_LT(passed, 5000u);
}

// ---- the message box ------------------------------------------------------

TEST(MessageBox, WaitsForOk) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(MessageBoxA(nullptr, "BASS version 1.8 was not loaded", "Incorrect BASS.DLL", MB_OK));
  // The box's window by its caption; with no window manager to focus it, the
  // test does.
  const char* findBox =
      "for i in $(seq 600); do"
      "  id=$(xwininfo -root -children | awk '/\"Incorrect BASS.DLL\"/ {print $1; exit}');"
      "  [ -n \"$id\" ] && echo $id > box-id && exit 0; sleep 0.1;"
      "done; exit 1";
  const bool shown = std::system(findBox) == 0;
  EXPECT_TRUE(shown) << "no message window";
  SDL_Delay(300);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "returned before OK";
  if (shown) {
    EXPECT_EQ(std::system("xdotool windowfocus --sync $(cat box-id) key Return; rm -f box-id"), 0);
  }
  pid_t done = 0;
  for (const Uint32 until = SDL_GetTicks() + 60000; done == 0 && SDL_GetTicks() < until;) {
    done = waitpid(child, &status, WNOHANG);
    if (done == 0) SDL_Delay(100);
  }
  if (done == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "still up a minute after Return";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), IDOK);
}

// ---- where the picture is scaled -----------------------------------------

// A picture like the show's: black, with 1-pixel lines of every direction
// and colour, and a few wider blocks.
std::vector<uint32_t> linesPicture(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h, 0);
  uint32_t seed = 99;
  for (int line = 0; line < 300; ++line) {
    seed = seed * 1664525u + 1013904223u;
    const int x0 = static_cast<int>(seed % w), y0 = static_cast<int>((seed >> 11) % h);
    const int dx = static_cast<int>(seed >> 24 & 3) - 1, dy = static_cast<int>(seed >> 26 & 3) - 1;
    const uint32_t colour = 0x101010u | (seed * 2654435761u & 0xFFFFFFu);
    for (int t = 0; t < 150; ++t) {
      const int x = x0 + t * dx, y = y0 + t * (dx || dy ? dy : 1);
      if (x >= 0 && x < w && y >= 0 && y < h) p[static_cast<size_t>(y) * w + x] = colour;
    }
  }
  return p;
}

// What the X server shows of the root window's top left w x h, 0x00RRGGBB.
std::vector<uint32_t> onScreen(int w, int h) {
  std::vector<uint32_t> shown;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return shown;
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, w, h, AllPlanes, ZPixmap);
  if (image && image->bits_per_pixel == 32) {
    shown.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&shown[static_cast<size_t>(y) * w], image->data + static_cast<size_t>(y) * image->bytes_per_line,
                  static_cast<size_t>(w) * 4);
    for (uint32_t& p : shown) p &= 0xFFFFFF;
  }
  if (image) XDestroyImage(image);
  XCloseDisplay(display);
  return shown;
}

// Full screen on the CPU, where a new picture is scaled and sent only where
// its rows changed: after a picture, one that differs in a few rows (at the
// top, together, and at the bottom), then the first again, each frame's
// screen is that frame's picture scaled, all over.
TEST(Console, ChangedRowsReachTheScreenAndTheRestStays) {
  setenv("NANI_UNPACED", "1", 1);
  ptc::Console console;
  console.option("fullscreen output");
  console.open("nani", 1024, 768, format32, 0);
  int w = 0, h = 0;
  SDL_GetWindowSize(nani_sdl::screen().window, &w, &h);
  const ViewRect place = viewPlace(1024, 768, w, h);
  const std::vector<uint32_t> first = linesPicture(1024, 768);
  std::vector<uint32_t> second = first;
  for (const int row : {0, 300, 301, 302, 310, 767})
    for (int x = 0; x < 1024; x += 7) second[static_cast<size_t>(row) * 1024 + x] ^= 0xFFFFFF;
  ptc::Surface surface(1024, 768, format32);
  const std::vector<uint32_t>* const frames[] = {&first, &first, &second, &first};
  for (const std::vector<uint32_t>* picture : frames) {
    std::memcpy(surface.lock(), picture->data(), picture->size() * 4);
    surface.unlock();
    surface.copy(console);
    console.update();
    SDL_Delay(50);
    const std::vector<uint32_t> shown = onScreen(w, h);
    ASSERT_EQ(shown.size(), static_cast<size_t>(w) * h) << "the screen could not be read";
    PictureScaler scaler;
    ASSERT_TRUE(pictureScalerSetup(&scaler, 1024, 768, place.w, place.h));
    std::vector<uint32_t> want(static_cast<size_t>(place.w) * place.h);
    pictureScale(&scaler, picture->data(), want.data(), place.w);
    int wrong = 0;
    for (int y = 0; y < place.h; ++y)
      for (int x = 0; x < place.w; ++x)
        wrong +=
            shown[static_cast<size_t>(place.y + y) * w + place.x + x] != want[static_cast<size_t>(y) * place.w + x];
    EXPECT_EQ(wrong, 0) << "pixels that are not the picture's, in the frame of picture "
                        << (picture == &first ? "one" : "two");
  }
  unsetenv("NANI_UNPACED");
}

// The GPU's picture (NANI_RENDERER=gpu: an accelerated renderer, here
// Mesa's llvmpipe under Xvfb) against the CPU scaler's, read off the screen
// itself: the same pixels at whole factors, and where the picture is made
// smaller (the CPU averages it then); where it is enlarged otherwise the GPU's linear
// filter and the area average share every flat part of the picture and
// differ only on the ramp at an edge, which linear filtering makes one
// source pixel wide where the area average makes it as wide as an output
// pixel.
TEST(Scaling, TheGpusPictureOnTheScreenIsTheCpuScalers) {
  const char* choice = std::getenv("NANI_RENDERER");
  if (!choice || std::strcmp(choice, "gpu") != 0) GTEST_SKIP() << "run with NANI_RENDERER=gpu";
  struct Case {
    int areaWidth, areaHeight;
    bool whole;
  };
  const Case cases[] = {
      {2048, 1536, true}, {1024, 768, true}, {1440, 1080, false}, {1280, 960, false}, {800, 600, true}};
  const std::vector<uint32_t> picture = linesPicture(1024, 768);
  setenv("NANI_UNPACED", "1", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.areaWidth) + "x" + std::to_string(c.areaHeight));
    ptc::Console console;
    console.option("windowed output");
    console.open("nani", 1024, 768, format32, 0);
    ASSERT_NE(nani_sdl::screen().renderer, nullptr) << "no accelerated renderer";
    SDL_SetWindowPosition(nani_sdl::screen().window, 0, 0);
    SDL_SetWindowSize(nani_sdl::screen().window, c.areaWidth, c.areaHeight);
    ptc::Surface surface(1024, 768, format32);
    std::memcpy(surface.lock(), picture.data(), picture.size() * 4);
    surface.unlock();
    int w = 0, h = 0;
    for (const Uint32 until = SDL_GetTicks() + 30000;
         SDL_GetTicks() < until && (w != c.areaWidth || h != c.areaHeight);) {
      surface.copy(console);
      console.update();
      nani_sdl::viewArea(nani_sdl::screen(), &w, &h);
      SDL_Delay(10);
    }
    ASSERT_EQ(w, c.areaWidth);
    ASSERT_EQ(h, c.areaHeight);
    surface.copy(console);
    console.update();
    SDL_Delay(100);
    const std::vector<uint32_t> shown = onScreen(w, h);
    ASSERT_EQ(shown.size(), static_cast<size_t>(w) * h) << "the screen could not be read";
    const ViewRect place = viewPlace(1024, 768, w, h);
    PictureScaler scaler;
    ASSERT_TRUE(pictureScalerSetup(&scaler, 1024, 768, place.w, place.h));
    std::vector<uint32_t> want(static_cast<size_t>(place.w) * place.h);
    pictureScale(&scaler, picture.data(), want.data(), place.w);
    // Per channel: how far the GPU's pixel lies from the CPU's, and from
    // the range of the CPU's pixels around it (3 x 3); and the light of both.
    const auto cpuAt = [&](int x, int y) {
      const bool inside = x >= place.x && x < place.x + place.w && y >= place.y && y < place.y + place.h;
      return inside ? want[static_cast<size_t>(y - place.y) * place.w + (x - place.x)] : 0u;
    };
    int worst = 0, outside = 0;
    double lightGpu = 0, lightCpu = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t got = shown[static_cast<size_t>(y) * w + x], expect = cpuAt(x, y);
        for (int ch = 0; ch < 24; ch += 8) {
          const int g = static_cast<int>(got >> ch & 0xFF), e = static_cast<int>(expect >> ch & 0xFF);
          worst = std::max(worst, std::abs(g - e));
          lightGpu += g;
          lightCpu += e;
          int low = 255, high = 0;
          for (int j = std::max(0, y - 1); j <= std::min(h - 1, y + 1); ++j)
            for (int i = std::max(0, x - 1); i <= std::min(w - 1, x + 1); ++i) {
              const int n = static_cast<int>(cpuAt(i, j) >> ch & 0xFF);
              low = std::min(low, n);
              high = std::max(high, n);
            }
          outside = std::max(outside, std::max(low - g, g - high));
        }
      }
    std::printf("%dx%d on the GPU: channels off by %d at most, %d beyond their neighbours', light %+.3f %%\n", w, h,
                worst, outside, 100 * (lightGpu - lightCpu) / lightCpu);
    if (c.whole) {
      EXPECT_EQ(worst, 0);
    } else {
      EXPECT_LE(outside, 2) << "a pixel the area average has nowhere near";
      EXPECT_NEAR(lightGpu / lightCpu, 1.0, 0.01) << "the lines lost or gained light";
    }
  }
  unsetenv("NANI_UNPACED");
}

// ---- no display at all ---------------------------------------------------
// Run with DISPLAY unset and SDL held to X11.

TEST(NoDisplay, ChooserGivesUpAndConsoleThrows) {
  ASSERT_EQ(std::getenv("DISPLAY"), nullptr) << "this case needs DISPLAY unset";
  EXPECT_EQ(runChooser(), -1);
  EXPECT_TRUE(calls.empty()) << "the procedure ran without a window";

  ptc::Console console;
  console.option("fullscreen output");
  try {
    console.open("nani", 1024, 768, format32, 0);
    ADD_FAILURE() << "opened without a display";
  } catch (const ptc::DynamicError& e) {
    EXPECT_NE(std::strstr(e.message(), "cannot open a display: DISPLAY is not set"), nullptr) << e.message();
    testing::internal::CaptureStderr();
    e.report();
    EXPECT_NE(testing::internal::GetCapturedStderr().find(e.message()), std::string::npos);
  }
}

TEST(NoDisplay, MessageGoesToStderr) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "BASS version 1.8 was not loaded", "Incorrect BASS.DLL", MB_OK), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Incorrect BASS.DLL: BASS version 1.8 was not loaded\n");
}

}  // namespace
