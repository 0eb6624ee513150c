// A screen saver ends on any key, any click and any real move of the mouse:
// chosen by the process entry, the console then reads each of them as Escape,
// so the show ends through its ordinary Escape way out. The first mouse
// move, which the system sends when the window appears under a resting
// pointer, is no move of the person's.
#pragma once

void screenSaverChoose();
bool screenSaverChosen();
