#include "play_position.h"

#include <algorithm>

namespace {

constexpr int64_t second = 1000000000;
// No device holds an hour of sound, nor a server ten seconds, so past that
// the answer is a clamp anyway; the caps keep the products in range.
constexpr int64_t hour = 3600 * second;
constexpr int64_t mostServerNs = 10 * second;

int64_t framesIn(int64_t ns, int rate) { return ns / second * rate + ns % second * rate / second; }

}  // namespace

uint64_t playPositionEstimate(uint64_t handedOut, int heldFrames, int64_t sinceCallbackNs, int rate) {
  const uint64_t held = heldFrames > 0 ? static_cast<uint64_t>(heldFrames) : 0;
  const uint64_t left = handedOut > held ? handedOut - held : 0;
  if (sinceCallbackNs <= 0 || rate <= 0) return left;
  const uint64_t played = static_cast<uint64_t>(framesIn(sinceCallbackNs < hour ? sinceCallbackNs : hour, rate));
  return left + played < handedOut ? left + played : handedOut;
}

void serverShareAdd(ServerShare* share, int64_t serverNs, int64_t sinceCallbackNs, int heldFrames, int rate) {
  if (rate <= 0) return;
  const int64_t server = framesIn(serverNs < 0 ? 0 : serverNs < mostServerNs ? serverNs : mostServerNs, rate);
  const int held = heldFrames > 0 ? heldFrames : 0;
  const uint64_t played = playPositionEstimate(static_cast<uint64_t>(held), held, sinceCallbackNs, rate);
  const int64_t stillHeld = held - static_cast<int64_t>(played);
  constexpr int size = sizeof share->frames / sizeof share->frames[0];
  if (share->next < 0 || share->next >= size) share->next = 0;
  share->frames[share->next] = server - stillHeld;
  share->next = (share->next + 1) % size;
  if (share->count < size) ++share->count;
}

int64_t serverShareFrames(const ServerShare* share) {
  constexpr int size = sizeof share->frames / sizeof share->frames[0];
  const int n = share->count < size ? share->count : size;
  if (n <= 0) return 0;
  int64_t sorted[size];
  std::copy(share->frames, share->frames + n, sorted);
  std::sort(sorted, sorted + n);
  // The middle half: as steady as a mean over the reports, deaf to the
  // quarter that lie furthest out on either side.
  const int drop = n / 4;
  int64_t sum = 0;
  for (int i = drop; i < n - drop; ++i) sum += sorted[i];
  return sum / (n - 2 * drop);
}

uint64_t playPositionBehind(uint64_t heard, int64_t behind, uint64_t handedOut) {
  if (heard > handedOut) heard = handedOut;
  if (behind >= 0) {
    const uint64_t back = static_cast<uint64_t>(behind);
    return heard > back ? heard - back : 0;
  }
  // -behind without overflow, even for the most negative value.
  const uint64_t ahead = static_cast<uint64_t>(-(behind + 1)) + 1;
  return handedOut - heard > ahead ? heard + ahead : handedOut;
}
