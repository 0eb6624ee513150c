// Temporaries of ours that a killed run left behind.
//
// A run that writes ".nani-XXXXXX" holds an flock on it for as long as it
// lives; the kernel drops the lock when the process ends, however it ends
// (even by SIGKILL, which no handler sees). A later run writing into the same
// folder removes every such temporary that nobody holds and that has not
// changed for a minute (the minute covers a writer between making its
// temporary and taking the lock, and writers of older versions that took
// none). A folder of frames is removed with the files in it, never deeper.
#pragma once

// Opens path and takes its lock; returns the descriptor that holds it
// (close it to let go), or -1.
int pendingClaim(const char* path);
// Removes the stale temporaries in the folder that holds `finalPath`.
void pendingClearStale(const char* finalPath);
