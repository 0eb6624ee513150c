// Threads that read the music take no signals: a signal that lands on one
// while its read waits on a slow or network disk ends that read with EINTR
// (FUSE, NFS), and the music would be judged unreadable or stop. Signals go
// to the threads that handle them instead.
#pragma once
#include <thread>
#include <utility>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

template <typename Function, typename... Args>
std::thread quietThread(Function&& function, Args&&... args) {
#ifdef _WIN32
  return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
#else
  // A new thread starts with its maker's mask.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  struct Restore {
    sigset_t* old;
    ~Restore() { pthread_sigmask(SIG_SETMASK, old, nullptr); }
  } restore{&old};
  return std::thread(std::forward<Function>(function), std::forward<Args>(args)...);
#endif
}
