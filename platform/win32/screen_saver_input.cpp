/*
 * A flag that screenSaverChoose sets once and nothing here clears.
 */
#include "screen_saver.h"

namespace {

bool chosen = false;

}  // namespace

void screenSaverChoose() { chosen = true; }
bool screenSaverChosen() { return chosen; }
