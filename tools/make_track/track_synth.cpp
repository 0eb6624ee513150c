#include "track_synth.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double piDouble = 3.14159265358979323846;
constexpr int stepFrames = trackBeatFrames / 4;  // a sixteenth note
constexpr int echoFrames = 3 * stepFrames;       // dotted eighth
constexpr double knockHz = 261.63;               // middle C, bin 12
constexpr double lowKnockHz = 130.81;            // an octave below, bin 6
constexpr double hatHz = 10766.6;                // centre of bin 500

// How loud each part plays from a bar of the form on; 0 is silent.
//
// The knock (the tuned part of the kick) has a level of its own that climbs
// from `knock` to `knockEnd` over the section, and every other bar's downbeat
// is accented by `accent`. Until the hats come in it is tuned an octave down
// (130.8 Hz) and struck softly, clear of the band the show listens to; from
// bar 40 on it is middle C, and since the show fades on beats louder than a
// threshold that rises with every fade, each full section is louder than the
// one before and the accents reach well above the plain beats.
//
// Where the knock is not on middle C, a struck tone of its own is: `strike`
// loud on the downbeat of every fourth bar (from bar 2 on), a third of that
// two bars later. It gives the picture a fade now and then from the first
// seconds, and since the loud strikes are as loud as the full sections'
// accents they still beat the threshold when the form comes round again,
// so no half minute of the show goes without a fade.
struct Section {
  int firstBar;
  double kick, knock, knockEnd, accent, hats, bass, pad, arp, strike;
  bool openHats;  // offbeats ring open, sixteenths in between
  bool knockOnC;  // knock at middle C (heard by the show), else an octave down
};
const Section form[] = {
    {0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.25, false, false},     // intro: pads alone
    {4, 0.45, 0.15, 0.2, 1.3, 0.0, 0.0, 1.0, 0.3, 0.35, false, false},   // a soft pulse comes in
    {8, 0.75, 0.2, 0.3, 1.5, 0.0, 0.8, 0.8, 0.5, 1.10, false, false},    // groove, rising
    {24, 0.0, 0.0, 0.0, 1.0, 0.0, 0.6, 1.0, 0.9, 1.10, false, false},    // break: no drums
    {32, 0.65, 0.3, 0.4, 1.5, 0.0, 0.9, 0.8, 0.6, 1.15, false, false},   // build-up without hats
    {40, 1.0, 0.20, 0.30, 1.6, 0.5, 1.0, 0.7, 0.7, 0.0, true, true},     // full, hats in
    {64, 0.0, 0.0, 0.0, 1.0, 0.0, 0.5, 1.0, 1.0, 1.15, false, false},    // second break
    {72, 1.1, 0.28, 0.38, 1.6, 0.5, 1.0, 0.8, 0.9, 0.0, true, true},     // full again, louder
    {88, 0.0, 0.0, 0.0, 1.0, 0.0, 0.6, 1.0, 0.8, 1.25, false, false},    // third break, short
    {92, 1.1, 0.34, 0.46, 1.7, 0.5, 1.0, 0.8, 1.0, 0.0, true, true},     // full, loudest
    {112, 0.55, 0.12, 0.08, 1.5, 0.0, 0.6, 0.9, 0.5, 0.0, false, true},  // outro
    {120, 0.3, 0.15, 0.1, 1.0, 0.0, 0.0, 0.8, 0.3, 1.25, false, false},  // back to the pads, to loop
    {124, 0.2, 0.0, 0.0, 1.0, 0.0, 0.0, 0.8, 0.0, 1.25, false, false},   // the echo dies away before the top
};

const Section& sectionOf(int bar) {
  const Section* s = &form[0];
  for (const Section& candidate : form)
    if (candidate.firstBar <= bar) s = &candidate;
  return *s;
}

// First bar of the section after the one that starts at `first`.
int sectionEnd(const Section& sec) {
  for (const Section& candidate : form)
    if (candidate.firstBar > sec.firstBar) return candidate.firstBar;
  return trackFormBars;
}

// The knock's level on one beat: a ramp through the section, raised on
// every other bar's downbeat.
double knockLevel(const Section& sec, int bar, int beat) {
  const double along = double(bar - sec.firstBar) / (sectionEnd(sec) - sec.firstBar);
  const double level = sec.knock + (sec.knockEnd - sec.knock) * along;
  return beat == 0 && bar % 2 == 0 ? level * sec.accent : level;
}

// C minor: Cm, Ab, Eb, Bb, two bars each. Pad voicings stay clear of the
// knock's band (nothing between 240 and 290 Hz); bass lines sit an octave or
// two below, as sines with only a touch of second harmonic.
const double padNotes[4][3] = {
    {311.13, 392.00, 523.25}, {311.13, 415.30, 523.25}, {311.13, 392.00, 466.16}, {349.23, 466.16, 587.33}};
const double bassNotes[4] = {65.41, 51.91, 77.78, 58.27};
const double arpNotes[4][4] = {{523.25, 622.25, 783.99, 1046.50},
                               {523.25, 622.25, 830.61, 1046.50},
                               {466.16, 622.25, 783.99, 932.33},
                               {587.33, 698.46, 932.33, 1174.66}};
const int arpPattern[16] = {0, 1, 2, 3, 2, 1, 0, 2, 0, 1, 2, 3, 2, 3, 1, 2};
const double arpAccent[16] = {1.0, 0.6, 0.8, 0.6, 0.9, 0.6, 0.8, 0.6, 1.0, 0.6, 0.8, 0.6, 0.9, 0.6, 0.8, 0.7};

double seconds(int frames) { return double(frames) / trackRate; }

// Rises over `attack` frames, decays with time constant `decay` seconds, and
// closes over the last 6 ms before `length` so the next hit starts clean.
double envelope(int t, int length, double attack, double decay) {
  const double closing = 0.006 * trackRate;
  double e = std::exp(-seconds(t) / decay);
  if (t < attack) e *= t / attack;
  if (length - t < closing) e *= (length - t) / closing;
  return e;
}

double sine(double hz, int64_t frame) {
  // The phase from the frame count itself, so that no error builds up.
  const double cycles = hz * double(frame) / trackRate;
  return std::sin(2.0 * piDouble * (cycles - std::floor(cycles)));
}

}  // namespace

struct TrackSynth {
  int64_t frame;
  uint32_t noise;
  // Band-pass for the hats (RBJ biquad, unit peak gain).
  double b0, b2, a1, a2;
  double x1, x2, y1, y2;
  // Ping-pong echo of the arpeggio.
  int echoAt;
  float echoLeft[echoFrames];
  float echoRight[echoFrames];
};

TrackSynth* trackSynthCreate(int64_t start) {
  TrackSynth* s = new (std::nothrow) TrackSynth{};
  if (!s) return nullptr;
  s->frame = start;
  s->noise = 0x9E3779B9u;
  const double w0 = 2.0 * piDouble * hatHz / trackRate;
  const double alpha = std::sin(w0) / (2.0 * 1.2);
  const double a0 = 1.0 + alpha;
  s->b0 = alpha / a0;
  s->b2 = -alpha / a0;
  s->a1 = -2.0 * std::cos(w0) / a0;
  s->a2 = (1.0 - alpha) / a0;
  return s;
}

void trackSynthDestroy(TrackSynth* s) { delete s; }

static double whiteNoise(TrackSynth* s) {
  // xorshift32: tiny, fixed, and the same everywhere.
  uint32_t x = s->noise;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  s->noise = x;
  return double(x >> 8) * (2.0 / 16777216.0) - 1.0;
}

static double bandPass(TrackSynth* s, double x) {
  const double y = s->b0 * x + s->b2 * s->x2 - s->a1 * s->y1 - s->a2 * s->y2;
  s->x2 = s->x1;
  s->x1 = x;
  s->y2 = s->y1;
  s->y1 = y;
  return y;
}

void trackSynthRender(TrackSynth* s, float* stereo, int frames) {
  for (int i = 0; i < frames; ++i, ++s->frame) {
    const int64_t n = s->frame;
    const int64_t inForm = n % trackFormFrames;
    const int bar = int(inForm / trackBarFrames);
    const int inBar = int(inForm % trackBarFrames);
    const int tBeat = inBar % trackBeatFrames;
    const int step = inBar / stepFrames;
    const int tStep = inBar % stepFrames;
    const int chord = (bar / 2) % 4;
    const Section& sec = sectionOf(bar);
    double left = 0, right = 0;

    // Kick: a sine falling from 118 to 48 Hz, plus the tuned knock. While
    // the knock is on the low C both come in softly (over 13 ms): a sharp
    // onset would splash into the listened-to band as well.
    if (sec.kick > 0) {
      const double tau = 0.03, t = seconds(tBeat);
      const double attack = sec.knockOnC ? 40 : 600;
      const double phase = 48.0 * t + 70.0 * tau * (1.0 - std::exp(-t / tau));
      const double kick = std::sin(2.0 * piDouble * phase) * envelope(tBeat, trackBeatFrames, attack, 0.22);
      // The knock dies within a tenth of a second, so the band is quiet
      // for most of the beat and only the hits themselves stand out.
      const double knock = std::sin(2.0 * piDouble * (sec.knockOnC ? knockHz : lowKnockHz) * t) *
                           envelope(tBeat, trackBeatFrames, attack + 20, 0.025);
      const double v = 0.55 * sec.kick * kick + knockLevel(sec, bar, inBar / trackBeatFrames) * knock;
      left += v;
      right += v;
    }

    // The strike: middle C on a bar's downbeat, coming in over 5 ms so that
    // its onset stays out of the high band, and gone within a tenth of a
    // second.
    if (sec.strike > 0 && bar % 2 == 0 && bar > 0 && inBar < trackBeatFrames) {
      const double level = bar % 4 == 2 ? sec.strike : sec.strike / 3.0;
      const double v =
          level * std::sin(2.0 * piDouble * knockHz * seconds(inBar)) * envelope(inBar, trackBeatFrames, 220, 0.012);
      left += v;
      right += v;
    }

    // Hats: band-passed noise; closed on the offbeats, or sixteenths with
    // the offbeats left open in the full sections.
    double hatIn = 0;
    const double noise = whiteNoise(s);
    if (sec.hats > 0) {
      const bool offbeat = step % 4 == 2;
      if (sec.openHats) {
        const double level = offbeat ? 1.0 : (step % 2 ? 0.55 : 0.4);
        hatIn = level * envelope(tStep, stepFrames, 20, offbeat ? 0.09 : 0.02);
      } else if (offbeat) {
        hatIn = envelope(tStep, stepFrames, 20, 0.03);
      }
      hatIn *= sec.hats;
    }
    const double hat = 0.5 * bandPass(s, noise * hatIn);
    left += 0.8 * hat;
    right += hat;

    // Bass on the offbeat eighths, pumping against the kick.
    if (sec.bass > 0 && step % 4 >= 2) {
      const double hz = bassNotes[chord];
      const int t = tStep + (step % 4 - 2) * stepFrames;
      const double v = sine(hz, n) + 0.25 * sine(2.0 * hz, n);
      const double b = 0.3 * sec.bass * v * envelope(t, 2 * stepFrames, 180, 0.16);
      left += b;
      right += b;
    }

    // Pads: each chord breathes over its two bars; the two voices of each
    // note are a hair apart, one to each side.
    if (sec.pad > 0) {
      const int inChord = inForm % (2 * trackBarFrames);
      const double t = seconds(inChord), length = seconds(2 * trackBarFrames);
      const double rise = std::min(1.0, t / 0.6), fall = std::min(1.0, (length - t) / 0.5);
      const double swell = std::sin(0.5 * piDouble * rise) * std::sin(0.5 * piDouble * fall);
      double pl = 0, pr = 0;
      for (double hz : padNotes[chord]) {
        pl += sine(hz * 0.9985, n) + 0.2 * sine(2.0 * hz * 0.9985, n);
        pr += sine(hz * 1.0015, n) + 0.2 * sine(2.0 * hz * 1.0015, n);
      }
      left += 0.055 * sec.pad * swell * pl;
      right += 0.055 * sec.pad * swell * pr;
    }

    // Arpeggio of plucked sines through the chord, with a ping-pong echo.
    double arp = 0;
    if (sec.arp > 0) {
      const double hz = arpNotes[chord][arpPattern[step]];
      const double v = sine(hz, n) + 0.15 * sine(3.0 * hz, n);
      arp = 0.09 * sec.arp * arpAccent[step] * v * envelope(tStep, stepFrames, 60, 0.07);
    }
    const double echoL = s->echoLeft[s->echoAt], echoR = s->echoRight[s->echoAt];
    s->echoLeft[s->echoAt] = float(arp + 0.4 * echoR);
    s->echoRight[s->echoAt] = float(0.4 * echoL);
    s->echoAt = (s->echoAt + 1) % echoFrames;
    left += arp + 0.5 * echoL;
    right += arp + 0.5 * echoR;

    // Gentle saturation keeps the sum inside full scale without clicks.
    stereo[2 * i] = float(std::tanh(left));
    stereo[2 * i + 1] = float(std::tanh(right));
  }
}
