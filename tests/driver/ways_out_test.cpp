// Every way out of the show, with the exact platform calls in their order.
#include <gtest/gtest.h>

#include "nani_names.h"
#include "show_run.h"

namespace {

// Audio calls each run makes once the version check passes; the stream handle 7 returned here is
// the one later played and sampled every frame.
const char* const audioStartup =
    "BASS_GetVersion=0x80001\n"
    "GetForegroundWindow=0x51\n"
    "BASS_Init(-1,44100,0,0x51)\n"
    "BASS_StreamCreateFile(0," NANI_MUSIC_NAME ",0,0,0)=7\n";

// The dialog path when the user confirms: EndDialog with 1 makes DialogBoxParamA return 1, and
// that last line is the marker the loop-exit test splits the log at.
const char* const dialogOk =
    "DialogBoxParamA(0x400000,101,(nil),0)\n"
    "CheckDlgButton(0xd1,1001,1)\n"
    "CheckDlgButton(0xd1,1000,1)\n"
    "CheckDlgButton(0xd1,1002,0)\n"
    "proc(WM_INITDIALOG)=1\n"
    "EndDialog(0xd1,1)\n"
    "proc(WM_COMMAND,1)=0\n"
    "DialogBoxParamA=1\n";

// Display set-up at 1024 x 768 in 32 bits, then audio start; the clock reading of 1000 at its end
// is the show's start, after which the default script's frames read 1016, 1032 and so on.
const char* const displaySetup =
    "console.create\n"
    "format.create(32,ff0000,ff00,ff,0)\n"
    "console.option(fullscreen output)\n"
    "console.option(hide cursor)\n"
    "console.open(nani,1024,768,fmt,0)\n"
    "surface.create(1024,768,fmt)\n"
    "BASS_Start\n"
    "BASS_StreamPlay(7,0,4)\n"
    "timeGetTime=1000\n";

// The calls of one frame drawn, from the key check at its start to the
// console update, with its clock reading `clock`.
std::string frameDrawn(unsigned clock) {
  // The leading key check is the one at the frame's start; a key pending there ends the run before
  // the clock is read.
  return "console.key=0\n"
         "timeGetTime=" +
         std::to_string(clock) +
         "\n"
         "BASS_ChannelGetData(7,0x80000002)\n"
         "surface.lock\n"
         "surface.unlock\n"
         "surface.copy(console)\n"
         "console.update\n";
}

// Reverse order of creation; exits that stop before the surface exists release only what was
// created.
const char* const releases = "surface.release\nformat.release\nconsole.release\n";

// Any version other than exactly 0x80001 stops the run after the message box, with status 0; the
// list holds each neighbour, the swapped 16-bit halves, extra high bits and all ones.
TEST(WaysOut, WrongAudioVersionShowsTheMessageAndNothingElse) {
  for (DWORD version : {0x0u, 0x80000u, 0x80002u, 0x10008u, 0x180001u, 0xFFFFFFFFu}) {
    RecordScript script;
    script.version = version;
    const ShowRun run = runShow(script);
    char first[64];
    // %x prints lowercase hex without leading zeros, the form expected on the log's first line.
    snprintf(first, sizeof first, "BASS_GetVersion=0x%x", version);
    EXPECT_EQ(run.log, lines(std::string(first) + "\nMessageBoxA((nil),BASS version 1.8 was not loaded,"
                                                  "Incorrect BASS.DLL,0)\n"))
        << std::hex << version;
    EXPECT_EQ(run.status, 0);
  }
}

// IDCANCEL reaches the dialog procedure as WM_COMMAND 2, the dialog ends with 0 and WinMain
// returns 1 before creating the console, so no release is logged.
TEST(WaysOut, CancelReturnsOneBeforeAnyDisplayAndReleasesNothing) {
  RecordScript script;
  script.commands[0] = IDCANCEL;
  const ShowRun run = runShow(script);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.log, lines(std::string(audioStartup) + "DialogBoxParamA(0x400000,101,(nil),0)\n"
                                                       "CheckDlgButton(0xd1,1001,1)\n"
                                                       "CheckDlgButton(0xd1,1000,1)\n"
                                                       "CheckDlgButton(0xd1,1002,0)\n"
                                                       "proc(WM_INITDIALOG)=1\n"
                                                       "EndDialog(0xd1,0)\n"
                                                       "proc(WM_COMMAND,2)=0\n"
                                                       "DialogBoxParamA=0\n"));
}

// Runs that reach the frame loop: the whole log from the display set-up on.
struct LoopExit {
  // Also the test's name suffix, so it must stay a unique identifier.
  const char* name;
  RecordScript script;
  // The expected log after the first "DialogBoxParamA=1" line, one call per line.
  std::string afterDialog;
};

RecordScript withKeys(std::initializer_list<RecordKey> keys) {
  RecordScript s;
  for (const RecordKey& k : keys) addKey(s, k.frame, k.code, k.atFrameStart);
  return s;
}

RecordScript withClock(std::initializer_list<DWORD> clock) {
  RecordScript s;
  setClock(s, clock);
  return s;
}

// Takes the script by value so a throw can be added to one already holding keys or a clock;
// throwAt counts calls of that op from 0, so 1 on recordConsoleOption is the second option call,
// hide cursor.
RecordScript throwing(RecordScript s, RecordOp op, int at) {
  s.throwOp = op;
  s.throwAt = at;
  return s;
}

// A console reporting a size other than the one asked for; one differing side, as in 1280 x 768,
// is enough.
RecordScript sized(int width, int height) {
  RecordScript s;
  s.consoleWidth = width;
  s.consoleHeight = height;
  return s;
}

// Escape is queued for frame 1 but not at its start, so frame 1 is drawn and the check after it
// finds the key.
const RecordScript escapeAtFrame1 = withKeys({{1, 27, false}});

// Every case expects WinMain to return 0. A call that throws is logged with "throws", what was
// created is released in reverse order and error.report naming the call comes last; a console of
// the wrong size reports before releasing, a throwing console.create releases nothing, and a
// throwing close still releases the held Escape key.
std::vector<LoopExit> loopExits() {
  const std::string setup = displaySetup;
  const std::string f0 = frameDrawn(1016), f1 = frameDrawn(1032);
  // Frame 0, an empty key check after its update, frame 1, then the check that finds Escape and
  // reads 27.
  const std::string escape1 = setup + f0 + "console.key=0\n" + f1 + "console.key=1\nconsole.read=27\n";
  // Loop exits close the console, then stop and free audio; the key that ends the show is released
  // only after that, other keys as soon as they are read, and 73 queued after Escape is never
  // read. The end-of-show cases draw the frame 934000 ms after the start and go on, but stop after
  // drawing the one at 934001, also when the clock wraps past 2^32 from a start of 0xFFFFFFF0. A
  // key at a frame's start leaves without drawing, closing or stopping audio.
  return {
      {"EscapeExit", escapeAtFrame1, escape1 + "console.close\nBASS_Stop\nBASS_Free\nkey.release(27)\n" + releases},
      {"KeysUpToEscapeInOneFrame", withKeys({{0, 85, false}, {0, 27, false}, {0, 73, false}}),
       setup + f0 +
           "console.key=1\nconsole.read=85\nkey.release(85)\n"
           "console.key=1\nconsole.read=27\n"
           "console.close\nBASS_Stop\nBASS_Free\nkey.release(27)\n" +
           releases},
      {"EndOfShowExit", withClock({1000, 1000 + 934000, 1000 + 934001}),
       setup + frameDrawn(935000) + "console.key=0\n" + frameDrawn(935001) +
           "console.key=0\nconsole.close\nBASS_Stop\nBASS_Free\n" + releases},
      {"EndOfShowAcrossClockWrap", withClock({0xFFFFFFF0u, 0xFFFFFFF0u + 934000, 0xFFFFFFF0u + 934001}),
       setup.substr(0, setup.find("timeGetTime")) + "timeGetTime=4294967280\n" + frameDrawn(0xFFFFFFF0u + 934000) +
           "console.key=0\n" + frameDrawn(0xFFFFFFF0u + 934001) +
           "console.key=0\nconsole.close\nBASS_Stop\nBASS_Free\n" + releases},
      {"EarlyKeyOnFirstFrame", withKeys({{0, 85, true}}), setup + "console.key=1\n" + releases},
      {"EarlyKeyOnLaterFrame", withKeys({{2, 73, true}}),
       setup + f0 + "console.key=0\n" + f1 + "console.key=0\nconsole.key=1\n" + releases},
      {"ThrowAtConsoleCreate", throwing({}, recordConsoleCreate, 0),
       "console.create throws\nerror.report(console.create failed)\n"},
      {"ThrowAtFormatCreate", throwing({}, recordFormatCreate, 0),
       "console.create\nformat.create(32,ff0000,ff00,ff,0) throws\nconsole.release\n"
       "error.report(format.create failed)\n"},
      {"ThrowAtHideCursor", throwing({}, recordConsoleOption, 1),
       "console.create\nformat.create(32,ff0000,ff00,ff,0)\nconsole.option(fullscreen output)\n"
       "console.option(hide cursor) throws\nformat.release\nconsole.release\n"
       "error.report(console.option failed)\n"},
      {"ThrowAtConsoleOpen", throwing({}, recordConsoleOpen, 0),
       "console.create\nformat.create(32,ff0000,ff00,ff,0)\nconsole.option(fullscreen output)\n"
       "console.option(hide cursor)\nconsole.open(nani,1024,768,fmt,0) throws\n"
       "format.release\nconsole.release\nerror.report(console.open failed)\n"},
      {"ThrowAtSurfaceCreate", throwing({}, recordSurfaceCreate, 0),
       "console.create\nformat.create(32,ff0000,ff00,ff,0)\nconsole.option(fullscreen output)\n"
       "console.option(hide cursor)\nconsole.open(nani,1024,768,fmt,0)\n"
       "surface.create(1024,768,fmt) throws\nformat.release\nconsole.release\n"
       "error.report(surface.create failed)\n"},
      {"ConsoleOfAnotherSize", sized(800, 600),
       "console.create\nformat.create(32,ff0000,ff00,ff,0)\nconsole.option(fullscreen output)\n"
       "console.option(hide cursor)\nconsole.open(nani,1024,768,fmt,0)\n"
       "error.report(the console did not open at 1024 x 768)\nformat.release\nconsole.release\n"},
      {"ConsoleOfAnotherWidth", sized(1280, 768),
       "console.create\nformat.create(32,ff0000,ff00,ff,0)\nconsole.option(fullscreen output)\n"
       "console.option(hide cursor)\nconsole.open(nani,1024,768,fmt,0)\n"
       "error.report(the console did not open at 1024 x 768)\nformat.release\nconsole.release\n"},
      {"ThrowAtFirstKeyCheck", throwing({}, recordConsoleKey, 0),
       setup + "console.key=0 throws\n" + releases + "error.report(console.key failed)\n"},
      {"ThrowAtSecondLock", throwing({}, recordSurfaceLock, 1),
       setup + f0 +
           "console.key=0\nconsole.key=0\ntimeGetTime=1032\n"
           "BASS_ChannelGetData(7,0x80000002)\nsurface.lock throws\n" +
           releases + "error.report(surface.lock failed)\n"},
      {"ThrowAtUnlock", throwing({}, recordSurfaceUnlock, 0),
       setup +
           "console.key=0\ntimeGetTime=1016\nBASS_ChannelGetData(7,0x80000002)\n"
           "surface.lock\nsurface.unlock throws\n" +
           releases + "error.report(surface.unlock failed)\n"},
      {"ThrowAtCopy", throwing({}, recordSurfaceCopy, 0),
       setup +
           "console.key=0\ntimeGetTime=1016\nBASS_ChannelGetData(7,0x80000002)\n"
           "surface.lock\nsurface.unlock\nsurface.copy(console) throws\n" +
           releases + "error.report(surface.copy failed)\n"},
      {"ThrowAtUpdate", throwing({}, recordConsoleUpdate, 0),
       setup +
           "console.key=0\ntimeGetTime=1016\nBASS_ChannelGetData(7,0x80000002)\n"
           "surface.lock\nsurface.unlock\nsurface.copy(console)\nconsole.update throws\n" +
           releases + "error.report(console.update failed)\n"},
      {"ThrowAtReadKey", throwing(withKeys({{0, 85, false}}), recordConsoleRead, 0),
       setup + f0 + "console.key=1\nconsole.read=85 throws\n" + releases + "error.report(console.read failed)\n"},
      {"ThrowAtKeyCheckAfterAKey", throwing(withKeys({{0, 85, false}}), recordConsoleKey, 2),
       setup + f0 + "console.key=1\nconsole.read=85\nkey.release(85)\nconsole.key=0 throws\n" + releases +
           "error.report(console.key failed)\n"},
      {"ThrowAtCloseWhileEscapeIsHeld", throwing(escapeAtFrame1, recordConsoleClose, 0),
       escape1 + "console.close throws\nkey.release(27)\n" + releases + "error.report(console.close failed)\n"},
      {"ThrowAtCloseAtEndOfShow", throwing(withClock({1000, 1000 + 934001}), recordConsoleClose, 0),
       setup + frameDrawn(935001) + "console.key=0\nconsole.close throws\n" + releases +
           "error.report(console.close failed)\n"},
  };
}

// Lets gtest print a failing parameter by its name instead of its raw bytes.
void PrintTo(const LoopExit& c, std::ostream* os) { *os << c.name; }

class LoopExits : public testing::TestWithParam<LoopExit> {};

TEST_P(LoopExits, CallTheirStepsInOrderAndReturnZero) {
  const LoopExit& c = GetParam();
  const ShowRun run = runShow(c.script);
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> prefix = lines(std::string(audioStartup) + dialogOk);
  // Stops the test before the prefix comparison could build a range past the log's end.
  ASSERT_GE(run.log.size(), prefix.size());
  EXPECT_EQ(std::vector<std::string>(run.log.begin(), run.log.begin() + prefix.size()), prefix);
  // logAfter starts after the marker line, so afterDialog begins with the display set-up.
  EXPECT_EQ(logAfter(run, "DialogBoxParamA=1"), lines(c.afterDialog));
}

INSTANTIATE_TEST_SUITE_P(Driver, LoopExits, testing::ValuesIn(loopExits()),
                         [](const testing::TestParamInfo<LoopExit>& i) { return i.param.name; });

}  // namespace
