// Pending key presses, oldest first. Fixed size so that serving a window
// never allocates; presses beyond it are dropped until the show reads some.
#pragma once

struct KeyRing {
  static constexpr int capacity = 64;
  int codes[capacity];
  int head = 0;  // oldest
  int count = 0;

  bool push(int code) {
    if (count == capacity) return false;
    codes[(head + count) % capacity] = code;
    ++count;
    return true;
  }
  bool pop(int& code) {
    if (count == 0) return false;
    code = codes[head];
    head = (head + 1) % capacity;
    --count;
    return true;
  }
  void clear() { head = count = 0; }
};
