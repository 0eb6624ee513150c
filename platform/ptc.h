// The display calls the shell makes, in the shape of the framebuffer library it
// was written against: a console (window or full screen, and the keyboard), a
// 32-bit direct-colour format, an off-screen surface, key presses and the
// library's error type. Every object is released by its destructor, so leaving
// a scope releases what exists in reverse order of creation. Any operation may
// throw ptc::DynamicError. A backend of this folder provides the definitions.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ptc {

class DynamicError {
 public:
  explicit DynamicError(const char* message) {
    size_t n = 0;
    for (; message && message[n] && n + 1 < sizeof text; ++n) text[n] = message[n];
    text[n] = 0;
  }
  const char* message() const { return text; }
  // The library's own report of the failure (stderr, or a message box).
  void report() const;

 private:
  char text[256];
};

class Format {
 public:
  Format(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0);
  ~Format();
  Format(const Format&) = delete;
  Format& operator=(const Format&) = delete;

  int bits;
  uint32_t r, g, b, a;
};

// One key press, numbered like the Windows virtual-key codes (27 Escape,
// 73 I, 85 U, letters 65..90, digits 48..57).
class Key {
 public:
  explicit Key(int code);
  ~Key();
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  int code() const { return keyCode; }

 private:
  int keyCode;
};

class Console {
 public:
  Console();
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // "fullscreen output", "windowed output", "hide cursor"; true when known.
  bool option(const char* text);
  void open(const char* title, int width, int height, const Format& format, int pages = 0);
  void close();
  int width() const;
  int height() const;
  // Presents the picture last copied in and serves the window's events.
  void update();
  // True when at least one key press waits; nothing is consumed.
  bool key();
  // The oldest waiting key press, consumed.
  Key read();

  struct Impl;
  Impl* impl;
};

class Surface {
 public:
  Surface(int width, int height, const Format& format);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // First pixel; rows follow with a pitch of exactly width pixels. Black at
  // creation, never cleared.
  void* lock();
  void unlock();
  // The whole surface becomes the console's next picture.
  void copy(Console& console);

  struct Impl;
  Impl* impl;
};

}  // namespace ptc
