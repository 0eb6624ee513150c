// The JavaScript side of page.h. Each body only hands over to the page's own
// object (Module.web, site/page.js), which knows the document; this file knows
// the program's memory.
#include "page.h"

#include <emscripten/emscripten.h>

// The bodies of EM_JS are JavaScript, which the C++ formatter would break
// (=== split into == =): left as written.
// clang-format off
EM_JS(int, web_console_open, (int width, int height, int fullscreen, int hideCursor), {
  return Module.web.consoleOpen(width, height, !!fullscreen, !!hideCursor) ? 1 : 0;
});
// Builds the ImageData straight on the program's memory, so the pixels are not copied on each
// present; the view is reused until its buffer, start or size no longer matches.
EM_JS(void, web_console_present, (const uint32_t* rgba, int width, int height), {
  // A view of the program's memory, made again only when the memory grew.
  var bytes = width * height * 4;
  var image = Module.webImage;
  if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba || image.width !== width ||
      image.height !== height) {
    // For example, 320 x 200 pixels at 4 bytes each gives a view of 256000 bytes starting at the
    // address rgba.
    image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, bytes), width, height);
    // Kept on Module so that the next present can compare against it and reuse it.
    Module.webImage = image;
  }
  Module.web.present(image);
});
EM_JS(void, web_console_close, (), { Module.web.consoleClose(); });
// Pointers are byte addresses, so shifting by 2 turns each one into an index of 4-byte ints; both
// pointers must be 4-aligned.
EM_JS(void, web_view_area, (int* width, int* height), {
  var area = Module.web.viewArea();
  HEAP32[width >> 2] = area[0];
  HEAP32[height >> 2] = area[1];
});
EM_JS(void, web_canvas_size, (int width, int height), { Module.web.canvasSize(width, height); });
// EM_ASYNC_JS suspends the program until the promise settles, letting the browser run in the
// meantime.
EM_ASYNC_JS(double, web_next_frame, (), { return await Module.web.nextFrame(); });
EM_ASYNC_JS(void, web_sleep, (double ms), { await Module.web.sleep(ms); });
EM_JS(int, web_show_rate, (), { return Module.web.showRate(); });
EM_JS(void, web_frame_made, (int showRate), { Module.web.frameMade(showRate); });
EM_JS(int, web_key_take, (), { return Module.web.keyTake(); });
// UTF8ToString reads the zero-ended C string into a JavaScript string.
EM_JS(void, web_report, (const char* message), { Module.web.report(UTF8ToString(message)); });

EM_JS(void, web_dialog_set, (int id, int checked), { Module.web.dialogSet(id, !!checked); });
EM_JS(int, web_dialog_checked, (int id), { return Module.web.dialogChecked(id) ? 1 : 0; });
EM_JS(void, web_dialog_show, (int focusFirst), { Module.web.dialogShow(!!focusFirst); });
EM_ASYNC_JS(int, web_dialog_next, (), { return await Module.web.dialogNext(); });
EM_JS(void, web_dialog_hide, (), { Module.web.dialogHide(); });
EM_JS(void, web_message, (const char* text, const char* caption), {
  Module.web.message(UTF8ToString(text), UTF8ToString(caption));
});

EM_JS(void, web_music_request, (const char* name), { Module.web.musicRequest(UTF8ToString(name)); });
// The return value tells which case happened: no bytes gives 0, a single Uint8Array is the show's
// own track (1), and otherwise an array of the visitor's files gives 2 or 3.
EM_ASYNC_JS(int, web_music_load, (const char* own, const char* yours), {
  var got = await Module.web.musicBytes();
  if (!got) return 0;
  if (got instanceof Uint8Array) {
    // FS.writeFile writes into Emscripten's in-memory file system, where the program's C file
    // calls can then open the path.
    FS.writeFile(UTF8ToString(own), got);
    return 1;
  }
  var where = UTF8ToString(yours);
  if (got.length === 1) {
    FS.writeFile(where, got[0].bytes);
    // With several files, each is numbered in order and padded to four digits; the third file
    // ending ".ogg" becomes yours/0003.ogg.
    return 2;
  }
  FS.mkdir(where);
  got.forEach(function (f, i) { FS.writeFile(where + '/' + String(i + 1).padStart(4, '0') + f.ending, f.bytes); });
  return 3;
});
EM_JS(int, web_music_steps, (), { return Module.web.musicSteps(); });
EM_JS(void, web_music_failed, (const char* reason), { Module.web.musicFailed(UTF8ToString(reason)); });
EM_ASYNC_JS(int, web_audio_open, (int rate, float gain), {
  return (await Module.web.audioOpen(rate, gain)) ? 1 : 0;
});
// slice copies the samples out, so the program may refill its buffer right away. Frames are stereo
// pairs: 512 frames are 1024 floats, starting at float index stereo >> 2.
EM_JS(void, web_audio_post, (const float* stereo, int frames), {
  Module.web.audioPost(HEAPF32.slice(stereo >> 2, (stereo >> 2) + 2 * frames));
});
EM_JS(double, web_audio_heard, (), { return Module.web.audioHeard(); });
EM_JS(void, web_audio_run, (int running), { Module.web.audioRun(!!running); });
EM_JS(void, web_audio_close, (), { Module.web.audioClose(); });

EM_JS(void, web_visual_mode, (int mode), { Module.web.visualMode(mode); });
EM_JS(void, web_spectrum_active, (), { Module.web.spectrumActive(); });
EM_JS(void, web_spectrum_peak, (int bin, float value), { Module.web.spectrumPeak(bin, value); });
EM_JS(void, web_exit, (int status), { Module.web.exit(status); });
