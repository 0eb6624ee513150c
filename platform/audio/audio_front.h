// The audio calls of bass.h, written once for every backend over one output
// (audio_output.h): the music named by the user or asked for by the show,
// converted to the rate BASS_Init was given (audio_source.h), handed to the
// output with the volume applied, kept in a history sized for that output
// (audio_trail.h), and analysed (audio_spectrum.h) over the 2048 frames that
// end at the frame being heard.
//
// One rule for the spectrum, every backend: the analysis always sees the
// track at the rate the show asked BASS_Init for (44100 Hz), whatever the
// file's own rate and whatever the device plays at, so bin k stands for
// k * 44100 / 2048 Hz on the desktop, in Windows, in the browser and in a
// recording alike, and a recording's pictures equal the live show's for the
// same clock.
//
// Without an output device the show still gets the music's spectrum: the
// track is decoded against the show's clock (timeGetTime), silently.
//
// Where there are threads, BASS_StreamCreateFile and a drop only start the
// reading of the music, on a thread of its own, and give the stream's handle
// at once; whatever asks about the music or plays it (BASS_StreamPlay, the
// calls below but audioFrontMusicReading) waits for the reading to end, and
// music that cannot be played then fails to play, as a missing file does.
#pragma once
#include <cstdint>

#include "audio_problem.h"

// What the output's thread calls for sound, under the output's lock: fills
// all `frames` stereo frames of `stereo` (silence where there is no music)
// and returns `frames`, or 0 once the stream has ended or is not playing.
int audioFrontRender(float* stereo, int frames);

// The music the user named (a copy is kept); BASS_StreamCreateFile opens it
// instead of the name the show asks for. nullptr: the show's own name again.
void audioFrontNameMusic(const char* path);
// Several things named: files, folders (their music files in name order,
// those of sub-folders too when `recurse`) and playlists (.m3u, .m3u8,
// .pls), played one after the other without a gap, as one piece of music.
// A file among them that cannot be played is named (audioOutputMusicFailed)
// and left out.
void audioFrontNameMusicList(const char* const* paths, int count, bool recurse);

// Where the show's own track is when it is not in the current folder (the
// installed one); played when no music is named, as the show's own.
void audioFrontOwnTrackAt(const char* path);

// A file dropped on the chooser: opened at once in place of the stream the
// show made, under the same handle (also a 0 handle, when the show's own
// file was missing), so the show plays it. False, and the problem noted in
// audioFrontMusic, when it cannot be played; the show then runs silent.
bool audioFrontReplaceMusic(const char* path);
// The same for several things at once (dropped or picked together), named
// as audioFrontNameMusicList names them.
bool audioFrontReplaceMusicList(const char* const* paths, int count);

// The keys for the next (direction 1) and the previous (-1) file during the
// show, music the user brought only: to the start of the next file (past the
// last, the end of the music, or with loop its start again), or back to the
// start of this one, or of the one before when within its first 3 s. The
// show's length moves with the music.
void audioFrontSkip(int direction);

// What the last BASS_StreamCreateFile found: the file it tried, and either
// its length or what is wrong with it.
struct AudioMusic {
  char path[4096];  // empty before any stream was asked for; the first
                    // thing named, or the one that cannot be played
  AudioProblem problem;
  AudioFailure failure;  // the problem in full (audio_problem.h words it)
  char reason[256];      // its words, e.g. "no such file"
  double seconds;        // length of what will play, all its files
  int named;             // things named: files, folders, playlists
  bool listed;           // several named, or a folder or a playlist
  int files;             // files that will play
  int skipped;           // files, folders and playlists left out
};
const AudioMusic* audioFrontMusic();
// While the music named or dropped is still being read, what is known of it
// already (its path, how many things were named), without waiting for it;
// nullptr once it is read. The choosers' line says "Reading …" meanwhile.
const AudioMusic* audioFrontMusicReading();
// The files of the stream being played, in order (0 when none is open).
int audioFrontMusicFiles();
const char* audioFrontMusicFile(int index);

// Extra milliseconds between the frame handed out and the frame heard, beyond
// what the output reports (a Bluetooth speaker, a receiver): the picture waits
// that much longer for its sound. Negative values pull it earlier. Set before
// BASS_Init, which keeps that much more of the music's history.
void audioFrontSetDelayMs(int ms);

// What the last successful spectrum fetch saw, in frames of the show's rate:
// handed to the output so far, heard by the output's estimate less the
// delay asked for, and the end of the window it analysed; and how long the
// picture waits for its sound: what the output still held plus the delay
// (negative when the delay asks for more than the output holds), known only
// from an output (none without a device). False before any fetch.
struct PlayPositionReport {
  uint64_t handedOut;
  uint64_t heard;
  uint64_t windowEnd;
  int rate;
  bool fromOutput;
  int64_t pictureWait;
};
bool audioFrontLastFetch(PlayPositionReport* report);
