#include "progress.h"

#include <time.h>
#include <unistd.h>

namespace {

constexpr int barWidth = 24;

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// m:ss.t for show time, m:ss for estimates.
void formatTime(char* out, size_t size, double seconds, bool tenths) {
  if (seconds < 0) seconds = 0;
  const int64_t tenthsTotal = static_cast<int64_t>(seconds * 10);
  const int64_t minutes = tenthsTotal / 600;
  const int64_t secs = tenthsTotal / 10 % 60;
  if (tenths)
    snprintf(out, size, "%lld:%02lld.%lld", static_cast<long long>(minutes),
             static_cast<long long>(secs), static_cast<long long>(tenthsTotal % 10));
  else
    snprintf(out, size, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
}

void draw(Progress* progress, int64_t done) {
  char line[160];
  progress_format(line, sizeof line, done, progress->total, progress->fps, now() - progress->startSeconds);
  // Back to the line start, then wipe what a longer earlier line left.
  fprintf(progress->out, "\r%s\033[K", line);
  fflush(progress->out);
  progress->drawn = true;
}

}  // namespace

void progress_format(char* out, size_t size, int64_t done, int64_t total, int fps,
                     double realSeconds) {
  if (total < 1) total = 1;
  if (done > total) done = total;
  char bar[barWidth + 1];
  const int64_t filled = done * barWidth / total;
  for (int i = 0; i < barWidth; ++i) bar[i] = i < filled ? '#' : '-';
  bar[barWidth] = 0;

  char shown[32], length[32], left[32];
  formatTime(shown, sizeof shown, static_cast<double>(done) / fps, true);
  formatTime(length, sizeof length, static_cast<double>(total) / fps, true);
  const double rate = realSeconds > 0 ? done / realSeconds : 0;
  if (rate > 0)
    formatTime(left, sizeof left, (total - done) / rate, false);
  else
    snprintf(left, sizeof left, "?");
  // Frames a second, and how that compares with playing the show: below 1x
  // the recording takes longer than the show lasts.
  snprintf(out, size, "[%s] %lld/%lld frames  %s/%s  %.0f fps = %.2fx real time  %s left", bar,
           static_cast<long long>(done), static_cast<long long>(total), shown, length, rate, rate / fps,
           left);
}

void progress_begin(Progress* progress, FILE* out, int64_t total, int fps) {
  *progress = Progress{};
  progress->out = out && isatty(fileno(out)) ? out : nullptr;
  progress->total = total;
  progress->fps = fps;
  progress->startSeconds = now();
  progress->lastDrawSeconds = progress->startSeconds;
}

void progress_frame(Progress* progress, int64_t frame) {
  if (!progress->out) return;
  const double t = now();
  if (t - progress->lastDrawSeconds < 0.1) return;
  progress->lastDrawSeconds = t;
  draw(progress, frame + 1);
}

void progress_end(Progress* progress, int64_t framesDone) {
  if (!progress->out) return;
  draw(progress, framesDone);
  fputc('\n', progress->out);
  fflush(progress->out);
}
