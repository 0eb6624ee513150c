// Calls into SDL's audio that wait on a sound server, given a deadline. A
// server that stops answering (stopped with SIGSTOP, hung, on a frozen
// network) would otherwise keep the process in SDL_InitSubSystem or
// SDL_CloseAudioDevice for as long as it stays silent: half a minute at the
// start, for ever at the end.
#pragma once
#include <functional>

// Runs `call` on a thread of its own and waits up to `deadlineMs` for it.
// True when it returned in time. Otherwise the thread goes on alone; should
// `call` return at last, `late` runs there after it (to undo what it made),
// and from now on the process ends at once when it ends, without the
// clean-up at exit that would wait on the same server (the sound goes with
// the process).
bool boundedCall(std::function<void()> call, std::function<void()> late, int deadlineMs);
// Whether some call was left behind: SDL's own audio clean-up would wait on
// it, so it must not be started.
bool boundedCallLeftBehind();
