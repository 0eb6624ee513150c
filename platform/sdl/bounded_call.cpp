#include "bounded_call.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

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

int SDLCALL run(void* data) {
  std::shared_ptr<Job> job = std::move(*static_cast<std::shared_ptr<Job>*>(data));
  delete static_cast<std::shared_ptr<Job>*>(data);
  job->call();
  bool undo;
  {
    std::lock_guard<std::mutex> held(job->lock);
    job->done = true;
    undo = job->abandoned;
  }
  job->finished.notify_all();
  if (undo && job->late) job->late();
  return 0;
}

}  // namespace

bool boundedCall(std::function<void()> call, std::function<void()> late, int deadlineMs) {
  auto job = std::make_shared<Job>();
  job->call = std::move(call);
  job->late = std::move(late);
  // An SDL thread: SDL frees what it keeps for the thread (its error text)
  // when the thread ends, as it does not for threads it did not make.
  auto* mine = new std::shared_ptr<Job>(job);
  SDL_Thread* thread = SDL_CreateThread(run, "nani-bounded", mine);
  if (!thread) {
    // No thread to spare: wait as the call would have anyway.
    delete mine;
    job->call();
    return true;
  }
  SDL_DetachThread(thread);
  std::unique_lock<std::mutex> held(job->lock);
  if (job->finished.wait_for(held, std::chrono::milliseconds(deadlineMs), [&] { return job->done; })) return true;
  job->abandoned = true;
  if (!leftBehind.exchange(true)) on_exit(endAtOnce, nullptr);
  return false;
}

bool boundedCallLeftBehind() { return leftBehind.load(); }
