// Checks on the files a tool is given: whether an input can be read without
// hanging, and whether two names are one file.
#pragma once
#include <sys/types.h>

#include <cstddef>

// "a FIFO", "a character device", "a folder", ... for a stat mode.
const char* fileKind(mode_t mode);

// Opens an input for reading. Anything but a regular file (a FIFO, a device,
// a folder) is refused without waiting on it: opening a FIFO with no writer
// would block for ever. Returns the descriptor (close-on-exec, blocking), or
// -1 with "cannot read 'NAME': REASON" in error.
int inputOpenRegular(const char* path, char* error, size_t errorSize);

// Whether a and b name the same file: by device and inode when both exist,
// else by their folders' resolved paths and their own names. A name that
// does not exist yet is never the same as one that does.
bool filesSame(const char* a, const char* b);
