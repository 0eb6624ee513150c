/*
 * Turns the given names (files, folders, playlists) into a flat list of music files and a list of
 * problems found on the way. The Expander takes each input in turn: a folder is read in natural
 * name order, deeper only when recursing; an .m3u, .m3u8 or .pls file that exists is parsed by
 * musicPlaylistEntries and each entry expanded again, at most deepestPlaylist levels down; any
 * other name is listed as a file, even when absent. Playlist entries are decoded from file URLs
 * and made relative to the playlist's folder, and musicNameBefore orders names with digit runs
 * compared by value.
 */
#include "music_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// Playlists naming playlists: this deep and no deeper (a loop of them ends).
constexpr int deepestPlaylist = 8;

// ASCII letters only; other bytes, such as UTF-8, stay as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool endsWith(const std::string& s, const char* end) {
  const size_t n = std::strlen(end);
  return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

// The extension is matched whatever its case: "A.FLAC" counts.
bool musicName(const std::string& name) {
  const std::string l = lower(name);
  for (const char* end : {".ogg", ".oga", ".opus", ".flac", ".mp3", ".wav"})
    if (endsWith(l, end)) return true;
  return false;
}

bool isSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// On Windows a drive letter such as "C:" also makes a path absolute.
bool isAbsolute(const std::string& p) {
  if (!p.empty() && isSeparator(p[0])) return true;
#ifdef _WIN32
  if (p.size() >= 2 && p[1] == ':') return true;
#endif
  return false;
}

// Keeps the trailing separator: "music/a.mp3" gives "music/"; a bare name gives an empty folder.
std::string folderOf(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  return i == 0 ? std::string() : path.substr(0, i);
}

std::string join(const std::string& folder, const std::string& name) {
  // An absolute name ignores the folder; a separator is added only when the folder lacks one.
  if (folder.empty() || isAbsolute(name)) return name;
  return isSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///music/a%20b.mp3" -> "/music/a b.mp3"; anything else as it is.
std::string fromUrl(const std::string& entry) {
  // The scheme is matched whatever its case.
  if (lower(entry.substr(0, 7)) != "file://") return entry;
  std::string path = entry.substr(7);
  // file://localhost/... names this machine too.
  if (lower(path.substr(0, 9)) == "localhost") path = path.substr(9);
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    // An escape needs two characters after '%': "%20" gives hi 2, lo 0, a space; an incomplete or
    // non-hex escape is kept as written.
    const int hi = path[i] == '%' && i + 2 < path.size() ? hexValue(path[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(path[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += path[i];
    }
  }
#ifdef _WIN32
  // file:///C:/Music -> C:/Music
  if (out.size() >= 3 && out[0] == '/' && out[2] == ':') out.erase(0, 1);
#endif
  return out;
}

// A trailing '\r' from a CRLF file goes too, since the file is read in binary.
std::string trimmed(const std::string& line) {
  size_t from = 0, to = line.size();
  while (from < to && (line[from] == ' ' || line[from] == '\t')) ++from;
  while (to > from && (line[to - 1] == ' ' || line[to - 1] == '\t' || line[to - 1] == '\r')) --to;
  return line.substr(from, to - from);
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isThere(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

struct Expander {
  bool recurse;
  std::vector<std::string>* files;
  std::vector<MusicListProblem>* problems;

  // errorNumber 0 means no system error goes with the problem.
  void problem(const std::string& path, AudioProblem what, int errorNumber = 0) {
    AudioFailure failure;
    failure.problem = what;
    failure.errorNumber = errorNumber;
    problems->push_back({path, failure});
  }

  // The music files of a folder, in name order; false when it cannot be read.
  bool folder(const std::string& path, bool deeper, int* why) {
    DIR* dir = opendir(path.c_str());
    if (!dir) {
      *why = errno;
      return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end(), musicNameBefore);
    for (const std::string& name : names) {
      const std::string full = join(path, name);
      if (isFolder(full)) {
        // A sub-folder's files land at its place in the sorted order, and only when recursing.
        if (deeper) folder(full, true, why);
      } else if (musicName(name)) {
        // Files without a music extension are left out silently.
        files->push_back(full);
      }
    }
    return true;
  }

  void playlist(const std::string& path, int depth) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      AudioFailure failure = audioProblemOfPath(path.c_str());
      // Opening failed even if the path's check finds nothing wrong, so that case reports
      // unreadable.
      if (failure.problem == AudioProblem::none) failure.problem = AudioProblem::unreadable;
      problems->push_back({path, failure});
      return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The .pls syntax is chosen by the extension, whatever its case.
    const std::vector<std::string> entries = musicPlaylistEntries(text, endsWith(lower(path), ".pls"), folderOf(path));
    if (entries.empty()) {
      problem(path, AudioProblem::playlistWithoutMusic);
      return;
    }
    // One level deeper each time, so playlists may name folders or other playlists.
    for (const std::string& entry : entries) input(entry, depth + 1);
  }

  void input(const std::string& given, int depth) {
    std::string path = given;
#ifndef _WIN32
    // A playlist made on Windows: its folders are split by backslashes.
    if (!isThere(path) && path.find('\\') != std::string::npos) {
      std::replace(path.begin(), path.end(), '\\', '/');
      if (!isThere(path)) path = given;
    }
#endif
    if (isFolder(path)) {
      // Counted before so a readable folder with no music is reported.
      const size_t before = files->size();
      int why = 0;
      if (!folder(path, recurse, &why))
        problem(path, AudioProblem::unreadable, why);
      else if (files->size() == before)
        problem(path, AudioProblem::folderWithoutMusic);
    } else if (musicIsPlaylistName(path) && depth < deepestPlaylist && isThere(path)) {
      playlist(path, depth);
    } else {
      // Absent or unrecognised names pass through for the player to report.
      files->push_back(path);
    }
  }
};

}  // namespace

bool musicIsPlaylistName(const std::string& path) {
  const std::string l = lower(path);
  return endsWith(l, ".m3u") || endsWith(l, ".m3u8") || endsWith(l, ".pls");
}

// An m3u gives each non-comment line in file order; a pls gives its FileN= values ordered by N, a
// repeated N keeping the last.
std::vector<std::string> musicPlaylistEntries(const std::string& text, bool pls, const std::string& folder) {
  std::vector<std::string> out;
  std::map<long, std::string> numbered;
  std::istringstream lines(text);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    // A UTF-8 byte order mark is dropped from the first line only.
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
    first = false;
    line = trimmed(line);
    if (line.empty()) continue;
    if (pls) {
      // The key is matched whatever its case; other pls lines such as titles are skipped.
      if (lower(line.substr(0, 4)) != "file") continue;
      const size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      char* end = nullptr;
      const std::string digits = line.substr(4, equals - 4);
      const long n = std::strtol(digits.c_str(), &end, 10);
      // "File10=b.mp3" gives n 10; "File=x" or "File3a=x" is skipped.
      if (digits.empty() || *end != 0) continue;
      const std::string value = trimmed(line.substr(equals + 1));
      if (!value.empty()) numbered[n] = join(folder, fromUrl(value));
    } else if (line[0] != '#') {
      out.push_back(join(folder, fromUrl(line)));
    }
  }
  // The map runs by ascending number, so File2 comes before File10.
  for (const auto& entry : numbered) out.push_back(entry.second);
  return out;
}

void musicListExpand(const std::vector<std::string>& inputs, bool recurse, std::vector<std::string>* files,
                     std::vector<MusicListProblem>* problems) {
  Expander e{recurse, files, problems};
  for (const std::string& input : inputs) e.input(input, 0);
}

// Case-blind natural order: "track2" comes before "Track10".
bool musicNameBefore(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      // Numbers by value: skip leading zeros, then the longer is larger.
      size_t ie = i, je = j;
      while (ie < a.size() && a[ie] >= '0' && a[ie] <= '9') ++ie;
      while (je < b.size() && b[je] >= '0' && b[je] <= '9') ++je;
      size_t iz = i, jz = j;
      while (iz + 1 < ie && a[iz] == '0') ++iz;
      while (jz + 1 < je && b[jz] == '0') ++jz;
      // After leading zeros, a shorter digit run is smaller: "007" against "10" compares "7" with
      // "10", and 1 digit is less than 2.
      if (ie - iz != je - jz) return ie - iz < je - jz;
      // With equal lengths, comparing the digits as text is comparing their values.
      const int c = a.compare(iz, ie - iz, b, jz, je - jz);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    // Other characters compare lowercased as unsigned bytes.
    const unsigned char ca = static_cast<unsigned char>(lower(std::string(1, a[i]))[0]);
    const unsigned char cb = static_cast<unsigned char>(lower(std::string(1, b[j]))[0]);
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // When one name runs out first, the shorter remainder comes first.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // equal but for case or zeros: still one order
}
