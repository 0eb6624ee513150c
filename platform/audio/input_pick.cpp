/*
 * Picks one of a system's input names, by exact name, a unique case-blind part of a name, or a
 * monitor, returning its index or a reason.
 */
#include "input_pick.h"

#include <cctype>
#include <cstring>

namespace {

// sizeof minus one is the prefix's length, 11, without its terminator.
const char monitorPrefix[] = "Monitor of ";

bool containsIgnoringCase(const char* text, const char* part) {
  const size_t n = std::strlen(part);
  for (; *text; ++text) {
    size_t i = 0;
    while (i < n && text[i] &&
           std::tolower(static_cast<unsigned char>(text[i])) == std::tolower(static_cast<unsigned char>(part[i])))
      ++i;
    if (i == n) return true;
  }
  // An empty part is found in any text, even an empty one.
  return n == 0;
}

}  // namespace

bool inputIsMonitor(const char* name) { return std::strncmp(name, monitorPrefix, sizeof monitorPrefix - 1) == 0; }

InputPick inputPickNamed(const char* const* names, int count, const char* wanted) {
  if (!wanted || !*wanted) return {-1, "no input named"};
  // An exact match wins before any part match is tried, even when other names contain it.
  for (int i = 0; i < count; ++i)
    if (std::strcmp(names[i], wanted) == 0) return {i, nullptr};
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (!containsIgnoringCase(names[i], wanted)) continue;
    // A part shared by two names is refused rather than taking the first.
    if (found >= 0) return {-1, "several inputs have that name in theirs (see --list-inputs)"};
    found = i;
  }
  if (found < 0) return {-1, count ? "no such input (see --list-inputs)" : "this system offers no inputs"};
  return {found, nullptr};
}

InputPick inputPickMonitor(const char* const* names, int count, const char* defaultOutput) {
  if (defaultOutput) {
    for (int i = 0; i < count; ++i)
      if (inputIsMonitor(names[i]) && std::strcmp(names[i] + sizeof monitorPrefix - 1, defaultOutput) == 0)
        return {i, nullptr};
  }
  // Without a matching default, only a single monitor among all inputs is taken.
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (!inputIsMonitor(names[i])) continue;
    if (found >= 0) return {-1, "several outputs have a monitor and none is the default: name one (see --list-inputs)"};
    found = i;
  }
  if (found < 0) return {-1, "no monitor of the output among the inputs: name one (see --list-inputs)"};
  return {found, nullptr};
}
