/*
 * Words an AudioFailure for display and finds what the file system says is wrong with a path
 * before any decoder reads it. audioProblemOfPath fills a failure from stat and a one-byte read;
 * audioProblemReason words each problem with aFile's article and grouped's thousands separators,
 * and audioProblemMessage puts that reason after the quoted name.
 */
#include "audio_problem.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {}  // namespace

// Each test is compiled only where the platform defines its macro, so a regular file, a folder or
// a kind the platform cannot name gives nullptr.
const char* audioFileKind(unsigned mode) {
#ifdef S_ISFIFO
  if (S_ISFIFO(mode)) return "a FIFO";
#endif
#ifdef S_ISCHR
  if (S_ISCHR(mode)) return "a character device";
#endif
#ifdef S_ISBLK
  if (S_ISBLK(mode)) return "a block device";
#endif
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return "a socket";
#endif
  return nullptr;
}

namespace {

// 768000 as "768,000".
void grouped(int64_t value, char* out, size_t size) {
  char digits[32];
  // Only the magnitude's digits are printed here, so the sign is written once in front: -1234567
  // becomes "-1,234,567".
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value < 0 ? -value : value));
  const size_t n = std::strlen(digits);
  size_t at = 0;
  if (value < 0 && at + 1 < size) out[at++] = '-';
  for (size_t i = 0; i < n && at + 1 < size; ++i) {
    // A comma goes before each digit whose count of digits from it to the end is a multiple of
    // three; for 768000, n = 6 puts it before i = 3. Each write leaves room for the terminator, so
    // a short buffer is cut but still terminated.
    if (i > 0 && (n - i) % 3 == 0 && at + 1 < size) out[at++] = ',';
    if (at + 1 < size) out[at++] = digits[i];
  }
  out[at] = 0;
}

// "a WAV file", "an Ogg Vorbis file", or "a file" while the format is unknown.
void aFile(const AudioFailure& f, char* out, size_t size) {
  if (!f.format) {
    std::snprintf(out, size, "a file");
    return;
  }
  // Said as they are read: "an Ogg Vorbis", "an MP3", "a FLAC", "a WAV".
  const bool an = f.format[0] == 'O' || f.format[0] == 'M';
  std::snprintf(out, size, "%s %s file", an ? "an" : "a", f.format);
}

}  // namespace

void audioProblemReason(const AudioFailure& f, char* out, size_t size) {
  // A zero size leaves out untouched, as there is no room even for the terminator.
  if (size == 0) return;
  char file[64];
  aFile(f, file, sizeof file);
  switch (f.problem) {
    case AudioProblem::none: std::snprintf(out, size, "nothing is wrong with it"); return;
    case AudioProblem::missing: std::snprintf(out, size, "no such file"); return;
    case AudioProblem::folder: std::snprintf(out, size, "it is a folder"); return;
    case AudioProblem::notRegular:
      if (f.kind)
        std::snprintf(out, size, "it is %s, not a regular file", f.kind);
      else
        std::snprintf(out, size, "it is not a regular file");
      return;
    case AudioProblem::unreadable:
      // An errorNumber of zero is worded as EIO, so the parentheses always hold an error's text.
      std::snprintf(out, size, "it cannot be read (%s)", std::strerror(f.errorNumber ? f.errorNumber : EIO));
      return;
    case AudioProblem::empty: std::snprintf(out, size, "the file is empty"); return;
    case AudioProblem::unknownFormat:
      std::snprintf(out, size, "not a format nani plays (" AUDIO_FORMAT_NAMES ")");
      return;
    case AudioProblem::damaged:
      std::snprintf(out, size, "%s that is damaged or cut short, or holds no sound", file);
      return;
    case AudioProblem::rateOutOfRange: {
      char rate[32], low[32], high[32];
      grouped(f.rate, rate, sizeof rate);
      grouped(audioLowestFileRate, low, sizeof low);
      grouped(audioHighestFileRate, high, sizeof high);
      // When the two bounds are equal, one rate is named instead of a range.
      if (audioLowestFileRate == audioHighestFileRate)
        std::snprintf(out, size, "%s at %s Hz: only %s Hz plays", file, rate, low);
      else
        std::snprintf(out, size, "%s at %s Hz: rates %s\u2013%s Hz play", file, rate, low, high);
      return;
    }
    case AudioProblem::tooManyLinks: {
      char most[32];
      grouped(audioMostLinks, most, sizeof most);
      std::snprintf(out, size, "%s of more than %s chained streams", file, most);
      return;
    }
    case AudioProblem::tooLong: std::snprintf(out, size, "%s of more than a week of sound", file); return;
    case AudioProblem::notFetched: std::snprintf(out, size, "it could not be fetched"); return;
    case AudioProblem::stoppedDecoding: std::snprintf(out, size, "it cannot be decoded past %.3f s", f.seconds); return;
    case AudioProblem::outOfMemory: std::snprintf(out, size, "out of memory"); return;
    case AudioProblem::folderWithoutMusic: std::snprintf(out, size, "no music in the folder"); return;
    case AudioProblem::playlistWithoutMusic: std::snprintf(out, size, "the playlist names no music"); return;
  }
  std::snprintf(out, size, "an unknown fault");
}

void audioProblemMessage(const char* name, const AudioFailure& f, char* out, size_t size) {
  if (size == 0) return;
  char reason[256];
  audioProblemReason(f, reason, sizeof reason);
  // A null name is shown as empty quotes rather than handed to snprintf.
  std::snprintf(out, size, "\u201c%s\u201d cannot be played: %s", name ? name : "", reason);
}

AudioFailure audioProblemOfPath(const char* path) {
  AudioFailure f;
  struct stat info;
  // A null or empty path counts as missing with ENOENT and stat is not called; a stat failure of
  // ENOENT or ENOTDIR is missing too, any other errno unreadable.
  if (!path || !path[0] || stat(path, &info) != 0) {
    const int error = path && path[0] ? errno : ENOENT;
    f.problem = error == ENOENT || error == ENOTDIR ? AudioProblem::missing : AudioProblem::unreadable;
    f.errorNumber = error;
    return f;
  }
  if (S_ISDIR(info.st_mode)) {
    f.problem = AudioProblem::folder;
    return f;
  }
  if (!S_ISREG(info.st_mode)) {
    f.problem = AudioProblem::notRegular;
    f.kind = audioFileKind(static_cast<unsigned>(info.st_mode));
    return f;
  }
  FILE* file = std::fopen(path, "rb");
  if (!file) {
    f.problem = AudioProblem::unreadable;
    f.errorNumber = errno;
    return f;
  }
  // One byte tells an empty file from a failing read: EOF with the error flag set is unreadable,
  // EOF without it is empty.
  const int first = std::fgetc(file);
  const bool failed = first == EOF && std::ferror(file);
  std::fclose(file);
  if (failed) {
    f.problem = AudioProblem::unreadable;
    f.errorNumber = EIO;
  } else if (first == EOF) {
    f.problem = AudioProblem::empty;
  }
  return f;
}
