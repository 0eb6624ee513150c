/*
 * Tracks a recording's progress and prints it to a stream. progressBegin resets a Progress record,
 * stamps the monotonic start time and notes whether the stream is a terminal; progressFrame runs
 * after each frame and decides, from elapsed time or the share of frames done, whether to draw;
 * progressEnd draws the final count. Every line is built by progressFormat from frames done and
 * real seconds elapsed. The draw helper records when and at what count it last drew, which is the
 * state progressFrame's throttling and progressEnd's final check read.
 */
#include "progress.h"

#include <time.h>
#include <unistd.h>

namespace {

// Characters in the bar: with 250 of 1000 frames done, 250 * 24 / 1000 = 6 are '#'.
constexpr int barWidth = 24;

// Monotonic seconds, so a change of the wall clock cannot make elapsed time jump or go negative.
double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// m:ss.t for show time, m:ss for estimates.
void formatTime(char* out, size_t size, double seconds, bool tenths) {
  if (seconds < 0) seconds = 0;
  // Truncates to tenths: 75.37 s is 753 tenths, i.e. 1 minute, 15 s and .3, printed "1:15.3";
  // minutes are not wrapped into hours, so 3600 s gives "60:00.0".
  const int64_t tenthsTotal = static_cast<int64_t>(seconds * 10);
  const int64_t minutes = tenthsTotal / 600;
  const int64_t secs = tenthsTotal / 10 % 60;
  if (tenths)
    snprintf(out, size, "%lld:%02lld.%lld", static_cast<long long>(minutes), static_cast<long long>(secs),
             static_cast<long long>(tenthsTotal % 10));
  else
    snprintf(out, size, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
}

void draw(Progress* progress, int64_t done, double t) {
  char line[160];
  progressFormat(line, sizeof line, done, progress->total, progress->fps, t - progress->startSeconds);
  // Back to the line start, then wipe what a longer earlier line left.
  if (progress->terminal)
    fprintf(progress->out, "\r%s\033[K", line);
  else
    fprintf(progress->out, "%s\n", line);
  fflush(progress->out);
  progress->lastDrawSeconds = t;
  progress->lastDrawnDone = done;
}

}  // namespace

void progressFormat(char* out, size_t size, int64_t done, int64_t total, int fps, double realSeconds) {
  // A total below 1 is taken as 1 so the bar's division cannot be by zero, and done is clamped so
  // the bar never overfills.
  if (total < 1) total = 1;
  if (done > total) done = total;
  char bar[barWidth + 1];
  const int64_t filled = done * barWidth / total;
  for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[barWidth] = 0;

  char shown[32], length[32], left[32];
  formatTime(shown, sizeof shown, static_cast<double>(done) / fps, true);
  formatTime(length, sizeof length, static_cast<double>(total) / fps, true);
  // Worked: 600 frames in 20 s is 30 fps, 0.50x real time at 60 fps, and the remaining frames
  // divided by 30 give the seconds left; before any real time has passed the estimate is "?".
  const double rate = realSeconds > 0 ? done / realSeconds : 0;
  if (rate > 0)
    formatTime(left, sizeof left, (total - done) / rate, false);
  else
    snprintf(left, sizeof left, "?");
  // Frames a second, and how that compares with playing the show: below 1x
  // the recording takes longer than the show lasts.
  snprintf(out, size, "[%s] %lld/%lld frames  %s/%s  %.0f fps = %.2fx real time  %s left", bar,
           static_cast<long long>(done), static_cast<long long>(total), shown, length, rate, rate / fps, left);
}

void progressSummary(char* out, size_t size, const char* name, int64_t frames, int fps, int64_t bytes) {
  const double seconds = static_cast<double>(frames) / fps;
  char amount[32] = "";
  // Decimal units; a negative byte count leaves `amount` empty, so the line has no size.
  if (bytes >= 1000000000)
    snprintf(amount, sizeof amount, ", %.2f GB", static_cast<double>(bytes) / 1e9);
  else if (bytes >= 1000000)
    snprintf(amount, sizeof amount, ", %.1f MB", static_cast<double>(bytes) / 1e6);
  else if (bytes >= 0)
    snprintf(amount, sizeof amount, ", %.1f kB", static_cast<double>(bytes) / 1e3);
  snprintf(out, size, "wrote %s: %lld frames, %.1f s%s", name, static_cast<long long>(frames), seconds, amount);
}

void progressBegin(Progress* progress, FILE* out, int64_t total, int fps) {
  *progress = Progress{};
  progress->out = out;
  // A null stream is never a terminal, and progressFrame and progressEnd return at once for it.
  progress->terminal = out && isatty(fileno(out));
  progress->total = total < 1 ? 1 : total;
  progress->fps = fps;
  progress->startSeconds = now();
  progress->lastDrawSeconds = progress->startSeconds;
  progress->lastDrawnDone = -1;
  progress->nextTenth = 1;
}

void progressFrame(Progress* progress, int64_t frame) {
  if (!progress->out) return;
  const double t = now();
  // `frame` counts from 0, so the frame just written makes frame + 1 done.
  const int64_t done = frame + 1;
  if (progress->terminal) {
    if (t - progress->lastDrawSeconds >= 0.1) draw(progress, done, t);
    return;
  }
  // A log gets a line at each tenth of the run, and one every 10 s between.
  const bool tenth = done * 10 >= progress->nextTenth * progress->total;
  if (!tenth && t - progress->lastDrawSeconds < 10) return;
  draw(progress, done, t);
  progress->nextTenth = done * 10 / progress->total + 1;
}

void progressEnd(Progress* progress, int64_t framesDone) {
  if (!progress->out) return;
  if (progress->terminal) {
    // A terminal is always redrawn at the end, since a throttled redraw may have skipped the final
    // count, and the newline leaves the line in place.
    draw(progress, framesDone, now());
    fputc('\n', progress->out);
    fflush(progress->out);
  } else if (framesDone > 0 && framesDone != progress->lastDrawnDone) {
    draw(progress, framesDone, now());
  }
}
