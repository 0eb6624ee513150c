// Temporaries of ours that a killed run left behind, and how they are told
// apart from everything else in the user's folder.
//
// A temporary is named ".nani-unfinished-XXXXXX" (XXXXXX as mkstemp and
// mkdtemp fill it in), and a run that makes one holds an flock on it for as
// long as it lives: the kernel drops the lock when the process ends, however
// it ends (even by SIGKILL, which no handler sees). Once locked, the run puts
// a mark beside it, ".nani-unfinished-XXXXXX.mark", a small file that names
// the temporary's device and inode. A later run writing into the same folder
// removes a temporary only when all of these hold: its name has that form,
// the mark beside it is a mark of ours, is the user's and is a minute old,
// it names exactly this file (same device and inode), the temporary is the
// user's, and nobody holds its lock. A folder of frames goes with the files
// in it, never deeper. A mark whose temporary is gone (a run killed between
// moving its output into place and taking the mark away) goes too. Nothing
// else is ever removed: not a file or folder a person made with a similar
// name (".nani-backup", ".nani-config/"), not a temporary of an older version
// (those carry no mark), not one whose mark has been copied beside another
// file.
#pragma once
#include <cstddef>

// "NAME.nani-unfinished-XXXXXX" for a final name in the same folder, for
// mkostemp or mkdtemp; false when it does not fit.
bool pendingTemplate(char* out, size_t size, const char* finalPath);
// The mark's path for a temporary; false when it does not fit.
bool pendingMarkPath(char* out, size_t size, const char* tempPath);

// Opens path and takes its lock; returns the descriptor that holds it
// (close it to let go), or -1.
int pendingClaim(const char* path);
// Writes the mark beside a temporary this run made and holds. False when it
// cannot (the temporary then is never cleared by another run: nothing
// proves it is ours).
bool pendingMark(const char* tempPath);
// Takes the mark away (after the temporary was moved into place or removed).
void pendingUnmark(const char* tempPath);
// Removes the stale temporaries in the folder that holds `finalPath`.
void pendingClearStale(const char* finalPath);
