// A folder of outputs (numbered frames) made whole or not at all.
//
// The files are written into a hidden temporary folder
// (".nani-unfinished-XXXXXX", marked as pending_claim.h says) beside the final one, which is renamed into place only
// when the run is complete. The final folder must not exist yet or be empty, so runs never mix: a run that finds it
// filled, at the start or at the end, fails and keeps nothing, and a failed or interrupted run leaves the folder as it
// was.
#pragma once
#include <climits>
#include <cstddef>

struct PendingFolder {
  char finalPath[PATH_MAX];
  char tempPath[PATH_MAX];  // "" when none
  int mode;                 // permission bits the finished folder gets
  int lock;                 // holds the temporary folder's lock (pendingClaim.h), -1 when none
};

// Messages read "cannot write frames to 'NAME': REASON".
bool pendingFolderCreate(PendingFolder* folder, const char* finalPath, char* error, size_t errorSize);
// Flushes every file in it to disk and renames it into place.
bool pendingFolderCommit(PendingFolder* folder, char* error, size_t errorSize);
// Removes the temporary folder and what is in it. Safe to call twice.
void pendingFolderDiscard(PendingFolder* folder);
