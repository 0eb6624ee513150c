#include "bounded_call.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Job {
  std::mutex lock;
  std::condition_variable finished;
  bool done = false, abandoned = false;
  std::function<void()> call, late;
};

std::atomic<bool> leftBehind{false};

// Runs before the destructors and exit handlers registered earlier, with the
// status the program ends with.
void endAtOnce(int status, void*) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

bool boundedCall(std::function<void()> call, std::function<void()> late, int deadlineMs) {
  auto job = std::make_shared<Job>();
  job->call = std::move(call);
  job->late = std::move(late);
  try {
    std::thread([job] {
      job->call();
      bool undo;
      {
        std::lock_guard<std::mutex> held(job->lock);
        job->done = true;
        undo = job->abandoned;
      }
      job->finished.notify_all();
      if (undo && job->late) job->late();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: wait as the call would have anyway.
    job->call();
    return true;
  }
  std::unique_lock<std::mutex> held(job->lock);
  if (job->finished.wait_for(held, std::chrono::milliseconds(deadlineMs), [&] { return job->done; })) return true;
  job->abandoned = true;
  if (!leftBehind.exchange(true)) on_exit(endAtOnce, nullptr);
  return false;
}

bool boundedCallLeftBehind() { return leftBehind.load(); }
