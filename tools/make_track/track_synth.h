// The demo track, made sample by sample: 125 beats a minute in C minor, a
// 128-bar form of about four minutes that repeats for longer lengths.
//
// What the show listens for is placed on purpose. The show halves its picture
// at random on frames where 2 * bin 12 + 3 * bin 500 is loud, against a
// threshold that rises with every fade, and after its 77th second it steps
// the way the lines move on every frame where bin 500 is heard. So the hats,
// noise centred on 10.77 kHz (bin 500), come in only at bar 40 (76.8 s), and
// nothing before them reaches that band. From bar 40 the kick's tuned knock
// is middle C (261.6 Hz, analysis bin 12), short enough to leave the band
// quiet between beats; knocks climb through each full section, each full
// section is louder than the one before, and every other bar's downbeat is
// accented, so beats keep beating the rising threshold as the form repeats.
// Before bar 40 and in the breaks the knock sits an octave down, out of the
// band, and a short struck middle C every other bar gives the picture a fade
// now and then from its first seconds, never on most frames; every fourth
// bar's strike is as loud as the full sections' accents, so that no half
// minute of the show goes without a fade when the form comes round again.
// Nothing else in the mix reaches either band.
//
// Deterministic: the noise comes from a fixed-seed generator of its own, so
// the same build makes the same samples every time.
#pragma once
#include <cstdint>

constexpr int trackRate = 44100;
constexpr int trackBeatFrames = 21168;  // 125 beats a minute
constexpr int trackBarFrames = 4 * trackBeatFrames;
constexpr int trackFormBars = 128;
constexpr int64_t trackFormFrames = int64_t(trackFormBars) * trackBarFrames;
// Bar of the form where the hats first come in.
constexpr int trackFirstHatBar = 40;

struct TrackSynth;

// Starts the track at frame `start` (0 for the real thing; later starts are
// for listening to one part), with the echo and filters empty. nullptr when
// out of memory.
TrackSynth* trackSynthCreate(int64_t start);
void trackSynthDestroy(TrackSynth* synth);

// Writes the next `frames` interleaved stereo frames, each within -1 .. 1.
void trackSynthRender(TrackSynth* synth, float* stereo, int frames);
