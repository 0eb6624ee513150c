// What the user names as music, made into the files to play, in order: a
// file is itself; a folder is its music files in name order (numbers in
// names counted as numbers, so "2 x" comes before "10 x"), and those of its
// sub-folders at their place when asked to recurse; a playlist (.m3u, .m3u8,
// .pls) is its entries, relative ones taken against the playlist's own
// folder. A folder's files are told by their ending (.ogg, .oga, .opus,
// .flac, .mp3, .wav); whether they really play is the decoder's to say.
#pragma once
#include <string>
#include <vector>

#include "audio_problem.h"

// A folder or playlist that gives nothing to play, and why.
struct MusicListProblem {
  std::string path;
  AudioFailure failure;
};

// True for a name ending in .m3u, .m3u8 or .pls (any case).
bool musicIsPlaylistName(const std::string& path);

// The entries of a playlist's text, in order: for .pls (`pls` true) its
// FileN= lines by N, else every line that is not empty or a #comment. A
// file:// URL becomes its path; a relative path is joined to `folder`.
std::vector<std::string> musicPlaylistEntries(const std::string& text, bool pls, const std::string& folder);

// Appends the files of `inputs` to `files`, and to `problems` each folder
// with no music and each playlist that cannot be read or names nothing.
// Anything else (a missing file, a file that is not music) is passed on as
// a file for the decoder to refuse by name.
void musicListExpand(const std::vector<std::string>& inputs, bool recurse, std::vector<std::string>* files,
                     std::vector<MusicListProblem>* problems);

// The order of names in a folder.
bool musicNameBefore(const std::string& a, const std::string& b);
