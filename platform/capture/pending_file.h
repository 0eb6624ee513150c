// A file written under a hidden temporary name in its final folder and moved
// to its real name only when complete, so a failed or interrupted run never
// leaves a half-written file where a finished one is expected.
#pragma once
#include <climits>
#include <cstddef>

struct PendingFile {
  char finalPath[PATH_MAX];
  char tempPath[PATH_MAX];
  int fd;  // -1 when closed
};

// Creates the temporary file beside finalPath. On failure writes the reason
// to error and leaves nothing behind.
bool pending_create(PendingFile* file, const char* finalPath, char* error, size_t errorSize);
// Closes the file (when still open) and renames it to its final name.
bool pending_commit(PendingFile* file, char* error, size_t errorSize);
// Closes the file (when still open) and removes it. Safe to call twice.
void pending_discard(PendingFile* file);
// Closes the descriptor only, for writers that hand the file to another process.
void pending_close_fd(PendingFile* file);
