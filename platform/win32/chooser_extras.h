// The chooser's additions on Windows, placed at run time beside the controls
// of dialog template 101 (which stays as it is): up to three lines under them
// that say what will play, or what is wrong with it, and a "Music..." button
// that opens the system's file chooser. Music picked there or dropped on the
// chooser becomes the music, and the lines say so.
#pragma once

// Watches this thread's dialogs from now on: the chooser ("Velvaron") gets
// its additions as it opens.
void chooserExtrasWatch();
