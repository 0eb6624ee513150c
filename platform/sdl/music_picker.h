// Picking music with the desktop's own file chooser: the desktop portal's
// (org.freedesktop.portal.FileChooser over the session bus) where the
// session offers one, else zenity or kdialog where installed. A pick runs
// beside the caller's own event loop, which asks now and then whether it
// has ended.
#pragma once
#include <string>
#include <vector>

enum class MusicPicker { none, portal, zenity, kdialog };

// The picker this session offers, in that order of preference.
MusicPicker musicPickerFind();

struct MusicPick;

// Opens the picker's dialog for several music files, over the window
// `parent` (the portal's form, "x11:1a00003", or "" when unknown). nullptr,
// with the reason in `error`, when it cannot be opened.
MusicPick* musicPickStart(MusicPicker picker, const char* parent, std::string* error);
// Whether the dialog has closed; then `paths` holds the files picked (none
// when the user gave up) and `error` what went wrong, if anything.
bool musicPickDone(MusicPick* pick, std::vector<std::string>* paths, std::string* error);
// Closes the dialog if it is still open, and frees the pick.
void musicPickEnd(MusicPick* pick);
