// The display front end's rules, once for every backend, against a scripted
// screen on a fake clock: what opens and what is refused, what a closed
// console and a locked surface do, the pace chosen for each screen and
// environment, the faked display, the keys, the picture handed over without
// a copy, and the stats line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display_output.h"
#include "live_console.h"
#include "ptc.h"

namespace {

// Clock values are in nanoseconds (a refresh period below is 1000000000 / Hz), so this is one
// millisecond and 1000 * ms is one second.
constexpr int64_t ms = 1000000;

// What the scripted screen does, and what it was asked.
struct Script {
  // Refresh rate the scripted screen reports at open; 0 means it reports none, and then presents
  // never snap to a period.
  int refreshHz = 0;
  bool syncOffered = false;
  bool syncKeepsRate = true;  // synced presents come back at the refresh
  // Handed to the front at open; with it set, ThePaceChosen expects sync to be switched on without
  // the 12 timing presents.
  bool syncCertain = false;
  bool keysCanCome = true;
  bool everyFrame = false;
  // Makes open throw before the request is stored, so a failed open leaves only "open" in calls.
  bool failOpen = false;
  bool failPoll = false;
  // Drawing area every poll reports; the placement checks feed the same numbers to viewPlace.
  int areaWidth = 1280, areaHeight = 1024;
  // Key presses that arrive at the poll with that index.
  std::vector<std::pair<int, int>> keysAtPoll;

  // The fake clock starts at one second and moves only through presents and sleeps, so timing
  // checks need no real time.
  int64_t now = 1000 * ms;
  // Whether sync is on; each open clears it, so a reopened console starts unsynced.
  bool synced = false;
  // Count of polls so far; tests schedule keys as s.polls + n to target the nth poll from now.
  int polls = 0;
  // Ordered log of open, sync and close calls that tests compare whole.
  std::vector<std::string> calls;
  // Last request an open accepted; the option and reopen tests read the title, size and flags from
  // it.
  DisplayRequest request{};
  struct Present {
    // Compared as a pointer to prove the surface's own memory went out uncopied; null stands for
    // black.
    const uint32_t* pixels;
    bool fresh;
    ViewRect place;
  };
  std::vector<Present> presents;
};
// The one script shared by every fake backend function and every test; SetUp and each table row
// reset it to defaults.
Script s;

void log(const std::string& call) { s.calls.push_back(call); }

}  // namespace

// Logs before it can fail, so even a refused open is recorded; on success it copies the script's
// screen traits into the result.
void displayOutputOpen(const DisplayRequest& request, DisplayOpened* opened) {
  log("open");
  if (s.failOpen) throw ptc::DynamicError("open: no screen");
  s.request = request;
  s.synced = false;
  opened->refreshHz = s.refreshHz;
  opened->syncOffered = s.syncOffered;
  opened->syncCertain = s.syncCertain;
  opened->keysCanCome = s.keysCanCome;
  opened->everyFrame = s.everyFrame;
  opened->presenter = "script";
}

// Always logged, but takes effect only when the script offers sync; the return value tells the
// front whether it did.
bool displayOutputSync(bool on) {
  log(on ? "sync on" : "sync off");
  s.synced = on && s.syncOffered;
  return s.synced;
}

// Each present costs half a millisecond; when synced with a refresh rate, the clock then jumps to
// the next period boundary, or only a third of a period on when presents run faster than the
// refresh.
void displayOutputPresent(const DisplayPicture& picture, const ViewRect& place) {
  s.now += ms / 2;
  if (s.synced && s.refreshHz > 0) {
    // Example at 60 Hz: period 16666666 ns; now 1000500000 gives 60 periods, so the clock moves to
    // 61 * 16666666 = 1016666626.
    const int64_t period = 1000000000 / s.refreshHz;
    s.now = s.syncKeepsRate ? (s.now / period + 1) * period : s.now + period / 3;
  }
  s.presents.push_back({picture.pixels, picture.fresh, place});
}

// Throws before delivering keys or counting, so a failing poll changes no script state.
void displayOutputPoll(KeyRing* keys, int* areaWidth, int* areaHeight) {
  if (s.failPoll) throw ptc::DynamicError("poll: the screen went away");
  // Presses scheduled for this poll's index are pushed in listed order, so several at one index
  // queue as written.
  for (const auto& k : s.keysAtPoll)
    if (k.first == s.polls) keys->push(k.second);
  ++s.polls;
  *areaWidth = s.areaWidth;
  *areaHeight = s.areaHeight;
}

// asked tells a close the caller requested apart from one made by reopening or destruction, logged
// as "close unasked".
void displayOutputClose(bool asked) { log(asked ? "close" : "close unasked"); }

int64_t displayOutputNow() { return s.now; }
// Moves the clock straight to the deadline and never backwards, so waiting costs no real time.
void displayOutputSleepUntil(int64_t deadlineNs) {
  if (deadlineNs > s.now) s.now = deadlineNs;
}

// Given an empty body here, so errors produce no output and tests read them only through
// message().
void ptc::DynamicError::report() const {}

namespace {

// Bits 32, red 0xFF0000, green 0xFF00, blue 0xFF, no alpha: the one layout the front accepts, per
// OneFormatAndSidesOfOneTo16384.
const ptc::Format format32(32, 0xFF0000, 0xFF00, 0xFF, 0);

class Front : public testing::Test {
 protected:
  // Every test starts from a default script, with none of the three environment switches set and
  // the default show rate.
  void SetUp() override {
    s = Script{};
    unsetenv("NANI_UNPACED");
    unsetenv("NANI_FAKE_REFRESH");
    unsetenv("NANI_STATS");
    showRateChoose(showRateDefault);
  }
  // Clears the switches again so one test's settings cannot reach later tests in the same process.
  void TearDown() override {
    unsetenv("NANI_UNPACED");
    unsetenv("NANI_FAKE_REFRESH");
    unsetenv("NANI_STATS");
  }
};

// Returns a thrown DynamicError's message, or a sentinel when nothing is thrown, so expectations
// compare whole strings; other exception types pass through.
std::string messageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ptc::DynamicError& e) {
    return e.message();
  }
  return "(nothing thrown)";
}

TEST_F(Front, OptionsAreTheSameEverywhereAndTakeEffectAtOpen) {
  ptc::Console console;
  for (const char* known : {"fullscreen output", "windowed output", "hide cursor", "show cursor"})
    EXPECT_TRUE(console.option(known)) << known;
  // Near misses (a prefix, a trailing space), the empty string and null are all refused; the cast
  // lets nullptr sit in a list of const char*.
  for (const char* unknown : {"sparkles", "fullscreen", "hide cursor ", "", static_cast<const char*>(nullptr)})
    EXPECT_FALSE(console.option(unknown)) << (unknown ? unknown : "nullptr");
  struct Case {
    std::vector<const char*> options;
    bool fullscreen, hideCursor;
  };
  // The third row shows the later of two opposite options wins, and each only shows in the request
  // at open.
  const Case cases[] = {
      {{}, false, false},
      {{"fullscreen output", "hide cursor"}, true, true},
      {{"fullscreen output", "windowed output", "hide cursor", "show cursor"}, false, false},
  };
  for (const Case& c : cases) {
    ptc::Console fresh;
    for (const char* o : c.options) fresh.option(o);
    fresh.open("nani", 1024, 768, format32);
    EXPECT_EQ(s.request.fullscreen, c.fullscreen);
    EXPECT_EQ(s.request.hideCursor, c.hideCursor);
    EXPECT_STREQ(s.request.title, "nani");
    EXPECT_EQ(s.request.width, 1024);
    EXPECT_EQ(s.request.height, 768);
  }
}

TEST_F(Front, OneFormatAndSidesOfOneTo16384) {
  struct Case {
    int bits;
    uint32_t r, g, b, a;
  };
  // 16-bit, swapped masks, an alpha mask and 24-bit are each refused by console and surface alike.
  const Case refused[] = {
      {16, 0xF800, 0x7E0, 0x1F, 0},
      {32, 0xFF, 0xFF00, 0xFF0000, 0},
      {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
      {24, 0xFF0000, 0xFF00, 0xFF, 0},
  };
  for (const Case& c : refused) {
    const ptc::Format f(c.bits, c.r, c.g, c.b, c.a);
    ptc::Console console;
    EXPECT_NE(messageOf([&] { console.open("nani", 1024, 768, f); }).find("only the 32-bit format"), std::string::npos);
    EXPECT_NE(messageOf([&] { ptc::Surface surface(16, 16, f); }).find("only the 32-bit format"), std::string::npos);
  }
  // An empty log proves the format is checked before the backend is ever opened.
  EXPECT_TRUE(s.calls.empty()) << "a refused format reached the screen";
  // Zero, negative and 16385 are refused on either side; the lines after show 16384 is the largest
  // side accepted.
  const int sizes[][2] = {{0, 768}, {1024, 0}, {-1, 768}, {16385, 1}, {1, 16385}};
  for (const auto& size : sizes) {
    ptc::Console console;
    EXPECT_THROW(console.open("nani", size[0], size[1], format32), ptc::DynamicError) << size[0] << "x" << size[1];
    EXPECT_THROW(ptc::Surface(size[0], size[1], format32), ptc::DynamicError) << size[0] << "x" << size[1];
  }
  ptc::Surface thin(16384, 1, format32);
  ptc::Surface tall(1, 16384, format32);
  ptc::Console console;
  console.open("nani", 16384, 1, format32);
  EXPECT_EQ(console.width(), 16384);
}

TEST_F(Front, AClosedConsoleHasNoSizeAndNoKeys) {
  ptc::Console console;
  ptc::Surface surface(1024, 768, format32);
  // Run twice to show a never-opened and a closed console behave the same; key() answers false
  // where the others throw.
  for (int round = 0; round < 2; ++round) {  // before the first open, and after a close
    SCOPED_TRACE(round ? "closed" : "never opened");
    EXPECT_EQ(messageOf([&] { console.width(); }), "width: the console is not open");
    EXPECT_EQ(messageOf([&] { console.height(); }), "height: the console is not open");
    EXPECT_EQ(messageOf([&] { console.update(); }), "update: the console is not open");
    EXPECT_EQ(messageOf([&] { surface.copy(console); }), "copy: the console is not open");
    EXPECT_FALSE(console.key());
    EXPECT_EQ(messageOf([&] { console.read(); }), "read: no key press waits and the console is closed");
    console.open("nani", 1024, 768, format32);
    EXPECT_EQ(console.width(), 1024);
    EXPECT_EQ(console.height(), 768);
    // The press is due at the next poll, so key() returning true shows it polls the screen itself.
    s.keysAtPoll = {{s.polls, 85}};
    EXPECT_TRUE(console.key());
    console.close();
    console.close();  // a second close does nothing
  }
  const std::vector<std::string> want = {"open", "close", "open", "close"};
  EXPECT_EQ(s.calls, want);
}

// Reopening closes the first opening unasked, drops its waiting key and writes one stats line for
// each opening.
TEST_F(Front, OpeningAnOpenConsoleClosesItFirst) {
  setenv("NANI_STATS", "1", 1);
  testing::internal::CaptureStderr();
  {
    ptc::Console console;
    console.open("nani", 1024, 768, format32);
    s.keysAtPoll = {{s.polls, 27}};
    EXPECT_TRUE(console.key());
    console.open("again", 640, 480, format32);
    EXPECT_FALSE(console.key()) << "a key of the first opening reached the second";
    EXPECT_EQ(console.width(), 640);
    EXPECT_STREQ(s.request.title, "again");
  }
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> want = {"open", "close", "open", "close unasked"};
  EXPECT_EQ(s.calls, want);
  EXPECT_EQ(err.find("nani: frames=0 "), 0u) << err;
  EXPECT_NE(err.find("\nnani: frames=0 "), std::string::npos) << "one line for each opening:\n" << err;
}

TEST_F(Front, LockRules) {
  ptc::Console console;
  console.open("nani", 64, 48, format32);
  ptc::Surface surface(64, 48, format32);
  // A surface starts black (all zero); locking twice or unlocking unlocked throws, and the pixel
  // pointer stays the same across locks.
  EXPECT_EQ(messageOf([&] { surface.unlock(); }), "unlock: the surface is not locked");
  const uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
  for (int i = 0; i < 64 * 48; ++i) ASSERT_EQ(pixels[i], 0u) << "not black at " << i;
  EXPECT_EQ(messageOf([&] { surface.lock(); }), "lock: the surface is already locked");
  EXPECT_EQ(messageOf([&] { surface.copy(console); }), "copy: the surface is locked");
  surface.unlock();
  EXPECT_EQ(surface.lock(), pixels) << "the pixels moved";
  surface.unlock();
  // Same pixel count as the console but the other shape, so the size check compares width and
  // height, not area.
  ptc::Surface other(48, 64, format32);
  EXPECT_EQ(messageOf([&] { other.copy(console); }), "copy: the surface and the console differ in size");
}

// The surface's pixels go to the screen as they are (no copy on the way),
// at the place the view rule gives them on the area the screen reports; a
// surface that goes away leaves black, never its freed memory.
TEST_F(Front, ThePictureIsTheSurfacesPixelsAtItsPlace) {
  // Unpaced, so each update presents exactly once and at once, and present indexes line up with
  // update calls.
  setenv("NANI_UNPACED", "1", 1);
  ptc::Console console;
  console.open("nani", 1024, 768, format32);
  console.update();
  ASSERT_EQ(s.presents.size(), 1u);
  EXPECT_EQ(s.presents[0].pixels, nullptr) << "nothing copied in yet: black";
  {
    ptc::Surface surface(1024, 768, format32);
    const uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
    surface.unlock();
    surface.copy(console);
    console.update();
    ASSERT_EQ(s.presents.size(), 2u);
    EXPECT_EQ(s.presents[1].pixels, pixels);
    EXPECT_TRUE(s.presents[1].fresh);
    // 1280x1024 is the script's default area.
    const ViewRect place = viewPlace(1024, 768, 1280, 1024);
    EXPECT_EQ(s.presents[1].place.x, place.x);
    EXPECT_EQ(s.presents[1].place.y, place.y);
    EXPECT_EQ(s.presents[1].place.w, place.w);
    EXPECT_EQ(s.presents[1].place.h, place.h);
    console.update();  // not copied again: the same picture, not fresh
    EXPECT_FALSE(s.presents[2].fresh);
    // The area changes (a resize, full screen): the next present takes the new place.
    s.areaWidth = 2048;
    s.areaHeight = 1536;
    // The check below is on the second of these updates' presents, index 4, which is certain to
    // follow the poll that saw the new area.
    console.update();
    console.update();
    // 1024x768 scales exactly to 2048x1536, so the picture fills the area from x 0.
    EXPECT_EQ(s.presents[4].place.w, 2048);
    EXPECT_EQ(s.presents[4].place.x, 0);
  }
  // The surface is gone, so the next present must be black, not a stale pointer.
  console.update();
  EXPECT_EQ(s.presents.back().pixels, nullptr);
}

// How update keeps the pace, by what the screen offers and the environment
// asks; a synchronised present is trusted only once timed at the screen's
// rate, and turned off again when it does not keep it, unless it cannot but
// wait for the refresh (then it is not timed at all: no black presents).
TEST_F(Front, ThePaceChosen) {
  struct Case {
    const char* unpaced;
    const char* fake;
    int refreshHz;
    bool syncOffered, syncKeepsRate, everyFrame;
    LivePacing pacing;
    int reportedHz;
    std::vector<std::string> calls;
    // Defaulted, so most rows leave it out.
    bool syncCertain = false;
  };
  using P = LivePacing;
  // Rows read: no refresh gives the timer; a rate-keeping sync at 60 Hz gives vsync; a late one at
  // 144 Hz is tried then turned off; a faked rate overrides the screen's without touching sync,
  // and a fake of 0 falls back to the timer; "0" unpaced counts as unset; everyFrame makes a faked
  // rate unpaced.
  const Case cases[] = {
      {nullptr, nullptr, 0, false, true, false, P::timer, 0, {"open"}},
      {nullptr, nullptr, 0, true, true, false, P::timer, 0, {"open"}},
      {nullptr, nullptr, 60, false, true, false, P::timer, 60, {"open"}},
      {nullptr, nullptr, 60, true, true, false, P::vsync, 60, {"open", "sync on"}},
      {nullptr, nullptr, 144, true, false, false, P::timer, 144, {"open", "sync on", "sync off"}},
      {"1", nullptr, 60, true, true, false, P::unpaced, 60, {"open"}},
      {"0", nullptr, 60, true, true, false, P::vsync, 60, {"open", "sync on"}},
      {nullptr, "144", 0, false, true, false, P::vsync, 144, {"open"}},
      {nullptr, "144", 60, true, true, false, P::vsync, 144, {"open"}},
      {nullptr, "0", 60, true, true, false, P::timer, 0, {"open"}},
      {"1", "144", 0, false, true, false, P::unpaced, 144, {"open"}},
      {nullptr, "144", 60, true, true, true, P::unpaced, 144, {"open"}},
      {nullptr, nullptr, 144, true, false, false, P::vsync, 144, {"open", "sync on"}, true},
      {nullptr, nullptr, 0, true, true, false, P::timer, 0, {"open"}, true},
      {"1", nullptr, 60, true, true, false, P::unpaced, 60, {"open"}, true},
      {nullptr, "30", 60, true, true, false, P::vsync, 30, {"open"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("unpaced ") + (c.unpaced ? c.unpaced : "unset") + ", fake " + (c.fake ? c.fake : "unset") +
                 ", " + std::to_string(c.refreshHz) + " Hz" + (c.syncOffered ? ", sync offered" : "") +
                 (c.syncKeepsRate ? "" : " but late") + (c.syncCertain ? ", certain" : "") +
                 (c.everyFrame ? ", every frame" : ""));
    s = Script{};
    if (c.unpaced)
      setenv("NANI_UNPACED", c.unpaced, 1);
    else
      unsetenv("NANI_UNPACED");
    if (c.fake)
      setenv("NANI_FAKE_REFRESH", c.fake, 1);
    else
      unsetenv("NANI_FAKE_REFRESH");
    s.refreshHz = c.refreshHz;
    s.syncOffered = c.syncOffered;
    s.syncKeepsRate = c.syncKeepsRate;
    s.syncCertain = c.syncCertain;
    s.everyFrame = c.everyFrame;
    ptc::Console console;
    console.open("nani", 1024, 768, format32);
    // Only a timed sync presents before the show's first frame.
    const bool timed = !c.syncCertain && c.calls.size() > 1;
    EXPECT_EQ(s.presents.size(), timed ? 12u : 0u);
    // Reads the front's state for the console now open; it must exist right after open.
    ASSERT_NE(liveConsoleOpen(), nullptr);
    EXPECT_EQ(liveConsoleOpen()->pacing, c.pacing);
    EXPECT_EQ(liveConsoleOpen()->refreshHz, c.reportedHz);
    EXPECT_STREQ(liveConsoleOpen()->presenter, "script");
    EXPECT_EQ(s.calls, c.calls);
  }
}

// Ten seconds of show: 600 frames at the show's rate on every pace; a timer
// presents each once; a faked 30 Hz display takes only the frames its
// refreshes show, a faked 144 Hz one sends each picture out once and keeps
// it up over the refreshes after it; unpaced, every frame once, at once.
TEST_F(Front, FramesAndPresentsOfTenSeconds) {
  struct Case {
    const char* unpaced;
    const char* fake;
    int64_t presentsLeast, presentsMost;
    bool tenSeconds;
  };
  // Default timer and a faked 144 Hz both give 600 presents over about ten seconds, a faked 30 Hz
  // gives 300, and unpaced gives 600 quickly.
  const Case cases[] = {
      {nullptr, nullptr, 600, 600, true},
      {nullptr, "30", 300, 300, true},
      {nullptr, "144", 600, 600, true},
      {"1", nullptr, 600, 600, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fake ? c.fake : "no fake") + (c.unpaced ? ", unpaced" : ""));
    s = Script{};
    if (c.unpaced)
      setenv("NANI_UNPACED", c.unpaced, 1);
    else
      unsetenv("NANI_UNPACED");
    if (c.fake)
      setenv("NANI_FAKE_REFRESH", c.fake, 1);
    else
      unsetenv("NANI_FAKE_REFRESH");
    ptc::Console console;
    console.open("nani", 64, 48, format32);
    ptc::Surface surface(64, 48, format32);
    const int64_t start = s.now;
    for (int frame = 0; frame < 600; ++frame) {
      surface.lock();
      surface.unlock();
      surface.copy(console);
      console.update();
    }
    const int64_t took = s.now - start;
    EXPECT_GE(static_cast<int64_t>(s.presents.size()), c.presentsLeast);
    EXPECT_LE(static_cast<int64_t>(s.presents.size()), c.presentsMost);
    // Every frame is copied anew, so a present that was not fresh means a picture was sent twice.
    for (const auto& p : s.presents) EXPECT_TRUE(p.fresh) << "a picture went out twice";
    if (c.tenSeconds) {
      // A tolerance of 100 ms either side of ten seconds of fake clock.
      EXPECT_GE(took, 9900 * ms);
      EXPECT_LE(took, 10100 * ms);
    } else {
      // Unpaced, only the present costs count: 600 * 0.5 ms = 300 ms, well under one second.
      EXPECT_LT(took, 1000 * ms) << "an unpaced show waited";
    }
  }
}

TEST_F(Front, KeysQueueInOrderAndReadWaitsForOne) {
  ptc::Console console;
  console.open("nani", 64, 48, format32);
  // Two presses at the next poll and one at the poll after; key() leaves them queued and read
  // takes them in arrival order.
  s.keysAtPoll = {{s.polls, 85}, {s.polls, 73}, {s.polls + 1, 27}};
  ASSERT_TRUE(console.key());
  ASSERT_TRUE(console.key()) << "asking consumed the press";
  for (int want : {85, 73, 27}) EXPECT_EQ(console.read().code(), want);
  EXPECT_FALSE(console.key());
  // None waiting: read looks again until one comes.
  s.keysAtPoll = {{s.polls + 20, 65}};
  // The press is 20 polls away, so read must poll repeatedly, sleeping between looks, and the
  // clock must advance.
  const int64_t before = s.now;
  EXPECT_EQ(console.read().code(), 65);
  EXPECT_GT(s.now, before) << "read waited without sleeping";
  // More than the ring holds between two reads: the first ones, in order.
  s.keysAtPoll.clear();
  // 100 presses in one poll overflow the ring; the alternating codes prove the first capacity
  // presses are the ones kept, in order.
  for (int i = 0; i < 100; ++i) s.keysAtPoll.push_back({s.polls, i % 2 ? 85 : 73});
  console.update();
  int n = 0;
  for (; console.key(); ++n) EXPECT_EQ(console.read().code(), n % 2 ? 85 : 73);
  EXPECT_EQ(n, KeyRing::capacity);
}

TEST_F(Front, WhereNobodyTypesReadDoesNotWaitForEver) {
  // With no keys possible, read throws instead of looping, yet a press that does arrive is still
  // read normally.
  s.keysCanCome = false;
  ptc::Console console;
  console.open("nani", 64, 48, format32);
  EXPECT_EQ(messageOf([&] { console.read(); }), "read: no key press waits, and none will ever come");
  s.keysAtPoll = {{s.polls, 27}};
  ASSERT_TRUE(console.key());
  EXPECT_EQ(console.read().code(), 27);
}

TEST_F(Front, AFailedOpenLeavesTheConsoleClosed) {
  {
    // Only "open" may be logged, since a screen that never opened must not be closed.
    s.failOpen = true;
    ptc::Console console;
    EXPECT_EQ(messageOf([&] { console.open("nani", 64, 48, format32); }), "open: no screen");
    EXPECT_THROW(console.width(), ptc::DynamicError);
  }
  EXPECT_EQ(s.calls, std::vector<std::string>{"open"}) << "a screen that never opened was closed";
  s = Script{};
  s.failPoll = true;
  {
    ptc::Console console;
    // Open polls once, so a failing poll surfaces from open, the screen is closed unasked, and the
    // console is left closed.
    EXPECT_EQ(messageOf([&] { console.open("nani", 64, 48, format32); }), "poll: the screen went away");
    EXPECT_THROW(console.update(), ptc::DynamicError);
  }
  const std::vector<std::string> want = {"open", "close unasked"};
  EXPECT_EQ(s.calls, want);
}

TEST_F(Front, OneStatsLineWhenTheShowEndsHoweverItEnds) {
  setenv("NANI_UNPACED", "1", 1);
  // With "0", nothing is printed at all; with "1", each opening prints one line however it ended.
  for (const char* stats : {"1", "0"}) {
    SCOPED_TRACE(stats);
    setenv("NANI_STATS", stats, 1);
    testing::internal::CaptureStderr();
    {
      ptc::Console console;
      console.open("nani", 64, 48, format32);
      ptc::Surface surface(64, 48, format32);
      for (int i = 0; i < 3; ++i) {
        surface.copy(console);
        console.update();
      }
      // Two closes still give one line, and the console destroyed while open below gives the
      // second.
      console.close();
      console.close();
    }
    {
      ptc::Console destroyedOpen;
      destroyedOpen.open("nani", 64, 48, format32);
      destroyedOpen.update();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (stats[0] == '0') {
      EXPECT_EQ(err, "");
      continue;
    }
    // rfind from position 0 tests that the output starts with the first opening's line.
    EXPECT_EQ(err.rfind("nani: frames=3 asked=3 seconds=", 0), 0u) << err;
    EXPECT_NE(err.find("\nnani: frames=1 "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_NE(err.find(" presents=3 refresh=0Hz pacing=unpaced "), std::string::npos) << err;
  }
}

}  // namespace
