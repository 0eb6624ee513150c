// The music on its way to an output that must never wait: a thread reads the
// source ahead of time into a ring that the output's callback empties without
// waiting or allocating.
#pragma once
#include <cstdint>

struct AudioFeed;
struct AudioSource;

// No thread runs yet; the feed reads `source`, which it does not own and which
// nobody else may touch until audioFeedClose. nullptr when out of memory.
AudioFeed* audioFeedOpen(AudioSource* source);
// Stops the thread and frees the feed (not the source). The output callback
// must no longer pull from it. Accepts nullptr.
void audioFeedClose(AudioFeed* feed);

// Starts the thread with the ring already partly filled, so the first
// callback has sound, reading from frame `from` of the track. The output
// callback must not pull while this runs.
bool audioFeedStart(AudioFeed* feed, bool loop, int64_t from);
// Whether the end of the track is followed by its start again; takes effect
// at the next block the thread reads.
void audioFeedSetLoop(AudioFeed* feed, bool loop);
// True while started and not yet at the end of an unlooped track.
bool audioFeedRunning(const AudioFeed* feed);

// Output callback side: copies up to `frames` stereo frames, returns how many
// there were (fewer when the thread fell behind or the track ended).
int audioFeedPull(AudioFeed* feed, float* stereo, int frames);
// Output callback side: the track ended without loop and every frame of it
// has been pulled.
bool audioFeedDrained(const AudioFeed* feed);
