// The show: start-up, settings, display set-up, the frame loop and its ways out.
//
// Every object of the run lives in this function's scope. The display objects
// release themselves in reverse order of creation whenever the scope is left,
// which gives each way out its order of shutting down for free.
#include "driver.h"

#include "bass.h"
#include "effect/line_web.h"
#include "music_length.h"
#include "ptc.h"
#include "settings.h"
#include "settings_dialog.h"
#include "show_rules.h"

SpectrumFrame spectrumFrame;

namespace {

constexpr int showWidth = 1024;
constexpr int showHeight = 768;
constexpr int keyEscape = 27;
constexpr int keyI = 73;
constexpr int keyU = 85;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  settings.fullscreen = true;
  settings.sound = true;
  settings.loop = false;
  int32_t visualMode = 0;

  if (BASS_GetVersion() != BASS_VERSION_1_8) {
    MessageBoxA(nullptr, "BASS version 1.8 was not loaded", "Incorrect BASS.DLL", MB_OK);
    return 0;
  }
  // Results of the audio library are not looked at from here on: without an
  // output device or a music file the show simply runs silent.
  BASS_Init(-1, 44100, 0, GetForegroundWindow());
  HSTREAM musicStream = BASS_StreamCreateFile(FALSE, MUSIC_FILE_NAME, 0, 0, 0);

  // 0 is cancel; -1 (no dialog could be shown) starts with the defaults. A
  // screen saver comes with its flags and shows no chooser.
  if (!settingsGiven(&settings) &&
      DialogBoxParamA(instance, MAKEINTRESOURCEA(settingsDialogId), nullptr, SettingsDialogProc, 0) == 0)
    return 1;
  if (!settings.sound) BASS_SetVolume(0);

  LineWeb effect;
  try {
    ptc::Console console;
    ptc::Format format(32, 0xFF0000, 0xFF00, 0xFF, 0);
    console.option(settings.fullscreen ? "fullscreen output" : "windowed output");
    console.option("hide cursor");
    console.open("nani", showWidth, showHeight, format, 0);
    // The surface takes the console's size, but the effect always writes
    // showWidth x showHeight pixels with that pitch: on a console of any other
    // size it would run past the surface's end or skew the picture.
    if (console.width() != showWidth || console.height() != showHeight) {
      ptc::DynamicError("the console did not open at 1024 x 768").report();
      return 0;
    }
    ptc::Surface surface(console.width(), console.height(), format);

    BASS_Start();
    // Music the user brought, with loop off, is played once: the show ends
    // with it, and what the output takes past its end (the show's clock
    // may run a frame or two behind the sound) is silence, not its start.
    const bool musicOnce = !settings.loop && musicLengthOf(musicStream).restartsWithClock;
    BASS_StreamPlay(musicStream, FALSE, musicOnce ? 0 : BASS_SAMPLE_LOOP);
    DWORD showStartMs = timeGetTime();
    effect.init(showWidth, showHeight);

    for (;;) {
      // A key already waiting as a frame begins ends the show before it is drawn.
      if (console.key()) return 0;

      const int32_t elapsedMs = static_cast<int32_t>(timeGetTime() - showStartMs);
      BASS_ChannelGetData(musicStream, spectrumFrame, BASS_DATA_FFT2048);
      uint32_t* pixels = static_cast<uint32_t*>(surface.lock());
      effect.render(pixels, spectrumFrame, elapsedMs, visualMode);

      visualMode = modeAfterFrame(visualMode, elapsedMs, spectrumFrame[500]);

      surface.unlock();
      surface.copy(console);
      console.update();

      while (console.key()) {
        ptc::Key key = console.read();
        switch (key.code()) {
          case keyEscape:
            console.close();
            BASS_Stop();
            BASS_Free();
            return 0;  // then the key, surface, format and console are released
          case keyI: visualMode = stepMode(visualMode, -1); break;
          case keyU: visualMode = stepMode(visualMode, 1); break;
          default: break;
        }
      }

      // The show lasts as long as the music being played; the platform
      // knows how long that is (the show's own track: 934 s, within which
      // it loops by itself).
      const MusicLength length = musicLengthOf(musicStream);
      if (elapsedMs > length.showMs) {
        if (!settings.loop) {
          console.close();
          BASS_Stop();
          BASS_Free();
          return 0;
        }
        // The clock restarts, and music that ends with the show starts again
        // with it; picture, effect and mode carry on.
        if (length.restartsWithClock) BASS_StreamPlay(musicStream, TRUE, BASS_SAMPLE_LOOP);
        showStartMs = timeGetTime();
      }
    }
  } catch (ptc::DynamicError error) {
    error.report();
    return 0;
  }
}
