// An output file that never destroys anything on its way.
//
// A new name or an existing regular file is written under a short hidden
// temporary name (".nani-unfinished-XXXXXX", made with exclusive create, with
// its mark beside it: pending_claim.h) in the same folder, and renamed over the final name only when it is complete:
// flushed to disk and not empty. Until then the user's existing file stays as it was; a failure, or a signal once
// pendingRemoveOnSignal() is in force, takes the temporary file away again.
//
// An existing FIFO or device is never replaced: formats that can be streamed
// (pendingStreamable) are written straight into it, others are refused.
//
// Every failure comes back as a message naming the file and the system's
// reason: "cannot write 'NAME': REASON".
#pragma once
#include <climits>
#include <cstddef>

enum PendingFlags {
  pendingReplace = 0,
  pendingStreamable = 1,    // an existing FIFO or device takes the bytes directly
  pendingKeepExisting = 2,  // an existing file of that name is an error, also at the end
};

struct PendingFile {
  char finalPath[PATH_MAX];
  char tempPath[PATH_MAX];  // "" when written directly or when done
  int fd;                   // -1 when closed
  int lock;                 // holds the temporary file's lock (pending_claim.h), -1 when none
  int flags;
  int mode;  // permission bits the finished file gets
};

// Makes the temporary file (or opens the FIFO or device). On failure writes
// the reason to error and leaves nothing behind.
bool pendingCreate(PendingFile* file, const char* finalPath, int flags, char* error, size_t errorSize);
// True when the output goes straight into an existing FIFO or device.
bool pendingIsDirect(const PendingFile* file);
// Writes everything, retrying after signals that do not stop the run.
bool pendingWrite(PendingFile* file, const void* data, size_t size, char* error, size_t errorSize);
// Checks that something was written, flushes it to disk and renames it to its
// final name (closes a FIFO or device). On failure the temporary file is gone.
bool pendingCommit(PendingFile* file, char* error, size_t errorSize);
// Closes the file (when still open) and removes the temporary file. Safe to
// call twice, and after a commit.
void pendingDiscard(PendingFile* file);
// Closes the descriptor only, for writers that hand the file to another
// process by name; a later commit opens it again to check and flush it.
void pendingCloseFd(PendingFile* file);

// From now on SIGINT, SIGTERM and SIGHUP remove every temporary file still
// pending and then end the process as the signal would have; a tool that
// handles those signals itself installs its handlers after this call. In
// both cases SIGXFSZ is ignored, so that a file-size limit makes the write
// fail with "File too large" instead of killing the process on the spot.
void pendingRemoveOnSignal();
void pendingIgnoreFileSizeSignal();
