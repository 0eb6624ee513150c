// The calls from the program into its page (site/page.js), one JavaScript
// function each; the asynchronous ones let the browser run until what they
// wait for has happened, and the program goes on from there.
#pragma once
#include <emscripten/em_macros.h>

#include <cstdint>

// The waiting calls are imported under the names their JavaScript bodies get.
#define WEB_ASYNC(name) EM_IMPORT(__asyncjs__##name)

extern "C" {
// Display.
int web_console_open(int width, int height, int fullscreen, int hideCursor);
void web_console_present(const uint32_t* rgba, int width, int height);
void web_console_close();
// Where the picture may go, in the screen's pixels (the page's or the
// screen's); the canvas shown at width x height of them.
void web_view_area(int* width, int* height);
void web_canvas_size(int width, int height);
// Waits for the browser's next animation frame; its time in ms, on the
// clock of emscripten_get_now.
double web_next_frame() WEB_ASYNC(web_next_frame);
// Waits for ms milliseconds, the page running meanwhile.
void web_sleep(double ms) WEB_ASYNC(web_sleep);
// The page's ?rate=: show frames a second, 0 for "display", -1 for none.
int web_show_rate();
// One show frame was made (the effect rendered) at the show's rate (0 for
// "display"); presents count apart.
void web_frame_made(int showRate);
// The oldest waiting key press, consumed; 0 when none waits.
int web_key_take();
// The page's keys for the next (1) and the previous (-1) music file pressed
// since it was last asked, added up; they never reach the show.
int web_music_steps();
void web_report(const char* message);

// Settings chooser.
void web_dialog_set(int id, int checked);
int web_dialog_checked(int id);
void web_dialog_show(int focusFirst);
// Waits for the chooser's next command: a box's id, IDOK or IDCANCEL.
int web_dialog_next() WEB_ASYNC(web_dialog_next);
void web_dialog_hide();
void web_message(const char* text, const char* caption);

// Audio.
void web_music_request(const char* name);
// Waits for the music's bytes and puts them at path; 0 when there are none.
// Writes the music at `own` (the show's own track, 1), or the visitor's: one
// file at `yours` (2), or several as the numbered files of the folder
// `yours`, in their order (3). 0 when there is none.
int web_music_load(const char* own, const char* yours) WEB_ASYNC(web_music_load);
// The music cannot be played, and why.
void web_music_failed(const char* reason);
// Waits for an output at rate with its player; 0 when none can be made.
int web_audio_open(int rate, float gain) WEB_ASYNC(web_audio_open);
void web_audio_post(const float* stereo, int frames);
// Frame of the stream being heard now, counted from its first frame.
double web_audio_heard();
void web_audio_run(int running);
void web_audio_close();

// What the page shows of the run.
void web_visual_mode(int mode);
void web_spectrum_active();
void web_spectrum_peak(int bin, float value);
void web_exit(int status);
}
