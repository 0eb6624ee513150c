// The page shows the mode the show draws with (window.nani.visualMode) and
// counts the show's frames (window.nani.frames: the effect's renders, apart
// from the pictures presented). That mode is the driver's own state, kept in
// its frame loop and handed to nothing but the effect's render, and neither
// the driver nor the effect calls out for one backend; so this program's
// link routes the driver's render call through the hook below, which tells
// the page and then draws.
//
// LINE_WEB_RENDER is render's link name, set once in CMakeLists.txt beside
// the linker's --wrap of it: calls to it reach __wrap_ + that name, and the
// effect's own body stays reachable as __real_ + that name. A name that is
// not render's leaves the __real_ call undefined, so the link fails rather
// than the page silently showing no mode.
#include <cstdint>

#include "live_console.h"
#include "page.h"
#include "show_clock.h"

class LineWeb;

#define LINK_NAME(prefix, name) LINK_NAME_JOINED(prefix, name)
#define LINK_NAME_JOINED(prefix, name) prefix##name
#define lineWebRender LINK_NAME(__real_, LINE_WEB_RENDER)
#define renderAndShowMode LINK_NAME(__wrap_, LINE_WEB_RENDER)

extern "C" void lineWebRender(LineWeb* web, uint32_t* pixels, const float* spectrum, int32_t elapsedMs,
                              int32_t visualMode);

extern "C" void renderAndShowMode(LineWeb* web, uint32_t* pixels, const float* spectrum, int32_t elapsedMs,
                                  int32_t visualMode) {
  web_visual_mode(visualMode);
  const LiveConsole* console = liveConsoleOpen();
  web_frame_made(showRateChosen() == showRateDisplay ? 0 : console ? console->clock.rate : showRateChosen());
  lineWebRender(web, pixels, spectrum, elapsedMs, visualMode);
}
