// The show drawn into a window it did not make: a screen saver's (the one
// xscreensaver hands its hacks, or the screen's root window) or the small
// preview of a screen saver's settings. The process entry chooses it before
// the show; the console then opens into that window instead of one of its
// own: no title, icon or size of its own and no full-screen switch, the
// picture placed and scaled in it by the rule every console follows.
#pragma once
#include <cstdint>

// window: an X window id, or a HWND on Windows; 0 for the screen's root window.
void givenWindowChoose(uintptr_t window);
bool givenWindowChosen();
uintptr_t givenWindow();
