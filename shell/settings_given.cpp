/*
 * Stores flags once handed in, for settingsGiven to copy out later.
 */
#include "settings.h"

namespace {

Settings given;
bool wasGiven = false;

}  // namespace

void settingsGive(const Settings& flags) {
  given = flags;
  wasGiven = true;
}

bool settingsGiven(Settings* out) {
  if (!wasGiven) return false;
  *out = given;
  return true;
}
