// One music file on its way to the output: a thread decodes it ahead of time,
// converts it to the output rate when the file has another, and fills a ring
// that the output callback empties without waiting or allocating.
#pragma once

struct AudioFeed;

// Opens and checks the file; no thread runs yet. nullptr when the file cannot
// be played or the rate conversion cannot be set up.
AudioFeed* audio_feed_open(const char* path, int outputRate);
// Stops the thread and frees everything. The output callback must no longer
// pull from it. Accepts nullptr.
void audio_feed_close(AudioFeed* feed);

// Starts the decoding thread with the ring already partly filled, so the first
// callback has sound. A feed that was started before begins again from the
// top. The output callback must not pull while this runs.
bool audio_feed_start(AudioFeed* feed, bool loop);
// Whether the end of the track is followed by its start again; takes effect
// at the next block the thread decodes.
void audio_feed_set_loop(AudioFeed* feed, bool loop);
// True while started and not yet at the end of an unlooped track.
bool audio_feed_running(const AudioFeed* feed);

// Output callback side: copies up to `frames` stereo frames, returns how many
// there were (fewer when the decoder fell behind or the track ended).
int audio_feed_pull(AudioFeed* feed, float* stereo, int frames);
// Output callback side: the track ended without loop and every frame of it
// has been pulled.
bool audio_feed_drained(const AudioFeed* feed);
