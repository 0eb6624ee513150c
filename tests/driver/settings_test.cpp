// The settings chooser: its procedure on its own, and what each choice does
// to a run.
#include <gtest/gtest.h>

#include <algorithm>

#include "double.h"
#include "settings.h"
#include "settings_dialog.h"
#include "nani_names.h"
#include "show_run.h"

namespace {

// A made-up window handle; the recording platform writes it into its log as 0xd1, which is what
// the expected lines below match.
HWND const dialog = reinterpret_cast<HWND>(0xd1);

// The flags are set as fullscreen off, sound on, loop on, so the log proves box 1001 follows the
// first flag, box 1000 the second and box 1002 the third; returning TRUE from WM_INITDIALOG lets
// the system give the default control the focus.
TEST(SettingsDialogProc, InitSetsTheBoxesFromTheFlagsInOrderAndAsksForFocus) {
  recordStart({});
  settings = {false, true, true};
  EXPECT_EQ(SettingsDialogProc(dialog, WM_INITDIALOG, 0, 0), TRUE);
  EXPECT_EQ(lines(recordLog()), lines("CheckDlgButton(0xd1,1001,0)\n"
                                      "CheckDlgButton(0xd1,1000,1)\n"
                                      "CheckDlgButton(0xd1,1002,1)\n"));
}

// Each case sets box 1000, sends one message and checks the procedure's own log lines, its FALSE
// result and the flags: OK ends the dialog with 1 and Cancel with 0 without touching the flags,
// while other ids and other messages log and change nothing.
TEST(SettingsDialogProc, CommandsFollowTheBoxesAndEndTheDialog) {
  struct Case {
    UINT message;
    WPARAM wParam;
    UINT soundBox;  // state of box 1000 when the message arrives
    const char* log;
    bool sound;
  };
  // Notification codes in the high half and lParam are not looked at; a box
  // that answers anything but checked counts as cleared.
  const Case cases[] = {
      {WM_COMMAND, 1000, BST_UNCHECKED, "IsDlgButtonChecked(0xd1,1000)=0\n", false},
      {WM_COMMAND, (5u << 16) | 1000, BST_CHECKED, "IsDlgButtonChecked(0xd1,1000)=1\n", true},
      {WM_COMMAND, 1000, 2, "IsDlgButtonChecked(0xd1,1000)=2\n", false},
      {WM_COMMAND, (1u << 16) | IDOK, BST_UNCHECKED, "EndDialog(0xd1,1)\n", true},
      {WM_COMMAND, IDCANCEL, BST_UNCHECKED, "EndDialog(0xd1,0)\n", true},
      {WM_COMMAND, 1003, BST_UNCHECKED, "", true},
      {WM_COMMAND, 0x10000u | 999, BST_UNCHECKED, "", true},
      {0x000F, 1000, BST_UNCHECKED, "", true},
      {0x0010, IDCANCEL, BST_UNCHECKED, "", true},
  };
  for (const Case& c : cases) {
    recordStart({});
    // The box is set before the log snapshot, so this call's own line is left out of the
    // comparison below.
    CheckDlgButton(dialog, 1000, c.soundBox);
    const std::string before = recordLog();
    settings = {true, true, false};
    EXPECT_EQ(SettingsDialogProc(dialog, c.message, c.wParam, 1234), FALSE) << c.log;
    // Only the part of the log the procedure wrote is compared, for example nothing at all for id
    // 1003.
    EXPECT_EQ(std::string(recordLog()).substr(before.size()), c.log);
    EXPECT_EQ(settings.sound, c.sound) << c.log;
    EXPECT_TRUE(settings.fullscreen);
    EXPECT_FALSE(settings.loop);
  }
  // Box 1001 drives fullscreen and box 1002 drives loop: for 1002, checking sets loop and clearing
  // it leaves fullscreen on; for 1001, clearing turns fullscreen off while loop stays off.
  for (int id : {1001, 1002}) {
    recordStart({});
    settings = {true, true, false};
    CheckDlgButton(dialog, id, BST_CHECKED);
    SettingsDialogProc(dialog, WM_COMMAND, id, 0);
    EXPECT_EQ(settings.fullscreen, true) << id;
    EXPECT_EQ(settings.loop, id == 1002) << id;
    CheckDlgButton(dialog, id, BST_UNCHECKED);
    SettingsDialogProc(dialog, WM_COMMAND, id, 0);
    EXPECT_EQ(settings.fullscreen, id != 1001) << id;
    EXPECT_FALSE(settings.loop) << id;
  }
}

// A run that ends at its first frame unless it loops, in which case the next
// frame's Escape ends it.
RecordScript endAtFirstFrame(std::initializer_list<int> commands) {
  // The second clock reading, 934001 ms after the start, lies past the 934000 ms that still go on,
  // so frame 0 either ends the run or, with loop on, restarts the clock before frame 1 meets the
  // Escape key.
  RecordScript s;
  setCommands(s, commands);
  setClock(s, {1000, 1000 + 934001});
  addKey(s, 1, keyEscape);
  return s;
}

TEST(Settings, EachChoiceChangesItsOwnStepOnly) {
  struct Case {
    std::initializer_list<int> commands;
    int status;
    const char* displayOption;  // nullptr: no display at all
    bool muted;
    bool loops;
  };
  // Clicking 1001 gives windowed output, 1000 mutes and a second 1000 unmutes, 1002 loops; Cancel
  // gives status 1 and nothing after the dialog, whatever was clicked before it.
  const Case cases[] = {
      {{IDOK}, 0, "fullscreen output", false, false},      {{1001, IDOK}, 0, "windowed output", false, false},
      {{1000, IDOK}, 0, "fullscreen output", true, false}, {{1000, 1000, IDOK}, 0, "fullscreen output", false, false},
      {{1002, IDOK}, 0, "fullscreen output", false, true}, {{1001, 1002, 1000, IDOK}, 0, "windowed output", true, true},
      {{1000, IDCANCEL}, 1, nullptr, false, false},        {{1002, 1001, IDCANCEL}, 1, nullptr, false, false},
  };
  for (const Case& c : cases) {
    const ShowRun run = runShow(endAtFirstFrame(c.commands));
    const std::string name = "case " + std::to_string(&c - cases);
    EXPECT_EQ(run.status, c.status) << name;
    if (!c.displayOption) {
      EXPECT_EQ(run.log.back(), "DialogBoxParamA=0") << name;
      continue;
    }
    const std::vector<std::string> after = logAfter(run, "DialogBoxParamA=1");
    ASSERT_GE(after.size(), 4u) << name;
    // A mute puts BASS_SetVolume(0) first after the dialog and moves the console lines one later;
    // muted, console.create is after[1] and the display option after[3].
    const size_t m = c.muted ? 1 : 0;
    if (c.muted) {
      EXPECT_EQ(after[0], "BASS_SetVolume(0)") << name;
    }
    EXPECT_EQ(after[m], "console.create") << name;
    EXPECT_EQ(after[m + 2], std::string("console.option(") + c.displayOption + ")") << name;
    EXPECT_EQ(countLines(run, "BASS_SetVolume"), c.muted ? 1 : 0) << name;
    // Looping restarts the clock and draws a second frame, which Escape ends.
    EXPECT_EQ(framesDrawn(), c.loops ? 2 : 1) << name;
    // Two clock reads, for the start and the first frame; looping adds the restart read and the
    // second frame's read.
    EXPECT_EQ(countLines(run, "timeGetTime"), c.loops ? 4 : 2) << name;
    EXPECT_EQ(run.log.back(), "console.release") << name;
  }
}

TEST(Settings, NoDialogStartsWithTheDefaults) {
  RecordScript s = endAtFirstFrame({1000, 1001, 1002, IDOK});
  s.dialogFails = true;
  const ShowRun run = runShow(s);
  // A failed dialog (DialogBoxParamA=-1) still runs with status 0, unlike Cancel, using
  // fullscreen, sound on and loop off, so the first frame past the length closes everything.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logAfter(run, "BASS_StreamCreateFile(0," NANI_MUSIC_NAME ",0,0,0)=7"),
            lines("DialogBoxParamA(0x400000,101,(nil),0)\n"
                  "DialogBoxParamA=-1\n"
                  "console.create\n"
                  "format.create(32,ff0000,ff00,ff,0)\n"
                  "console.option(fullscreen output)\n"
                  "console.option(hide cursor)\n"
                  "console.open(nani,1024,768,fmt,0)\n"
                  "surface.create(1024,768,fmt)\n"
                  "BASS_Start\n"
                  "BASS_StreamPlay(7,0,4)\n"
                  "timeGetTime=1000\n"
                  "console.key=0\n"
                  "timeGetTime=935001\n"
                  "BASS_ChannelGetData(7,0x80000002)\n"
                  "surface.lock\n"
                  "surface.unlock\n"
                  "surface.copy(console)\n"
                  "console.update\n"
                  "console.key=0\n"
                  "console.close\n"
                  "BASS_Stop\n"
                  "BASS_Free\n"
                  "surface.release\n"
                  "format.release\n"
                  "console.release\n"));
}

TEST(Settings, SoundOffMutesAndChangesNothingElse) {
  RecordScript s;
  setClock(s, {1000, 1000 + 80000});
  setSpectra(s, {{100.0f, 0.5f, false}, {0, 0.5f, false}, {0, 0, true}, {0.25f, 0, false}});
  addKey(s, 1, keyU);
  addKey(s, 4, keyEscape);
  // The third frame keeps the high value 0.5 because its fetch fails; these inputs must be the
  // same with sound on or off.
  const std::vector<FrameInput> frames = {{100.0f, 0.5f, 0}, {0, 0.5f, 1}, {0, 0.5f, 3}, {0.25f, 0, 0}, {0.25f, 0, 0}};

  const ShowRun on = runShow(s);
  EXPECT_TRUE(rendersMatch(frames));
  setCommands(s, {1000, IDOK});
  const ShowRun off = runShow(s);
  EXPECT_TRUE(rendersMatch(frames));

  // Muting only inserts BASS_SetVolume(0) straight after the dialog; with that line removed the
  // rest of the log equals the run with sound.
  std::vector<std::string> rest = logAfter(off, "DialogBoxParamA=1");
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.front(), "BASS_SetVolume(0)");
  rest.erase(rest.begin());
  EXPECT_EQ(rest, logAfter(on, "DialogBoxParamA=1"));
  EXPECT_EQ(on.status, off.status);
}

}  // namespace
