// Show pictures (0x00RRGGBB words) to the planar 4:2:0 frames a video
// carries: Y plane, then Cb, then Cr, 8 bits a sample, ITU-R BT.709 matrix in
// limited range (Y 16..235, Cb and Cr 16..240), chroma sited at the centre of
// each 2x2 block of luma. The encoder gets these bytes as they are, so the
// video's colour tags must say exactly this (see yuv_frame_tags).
//
// At scale 2 every show pixel becomes 2x2 luma samples and exactly one chroma
// sample, so 4:2:0 keeps the colour of each pixel: the show's 1-pixel lines
// of saturated blue on black survive. At scale 1 the chroma sample is the
// mean of each 2x2 block of pixels, as in any 4:2:0 video.
//
// The arithmetic is single precision in a fixed order, rounded to nearest
// (ties to even), the same in the SSE2 path and the plain one.
//
// Converted here rather than by ffmpeg: the bytes the encoder gets are then
// exactly what the tags declare, by one fixed formula that the tests check
// against the exact pictures, whatever defaults an ffmpeg build's scaler has
// (it takes untagged RGB as BT.601 and filters chroma its own way); and the
// pipe carries 1.5 bytes a pixel instead of 4 (4.7 MB a doubled frame rather
// than 12.6 MB), where ffmpeg's reading of the pipe already costs about a
// fifth of the CPU a recording takes.
#pragma once
#include <cstddef>
#include <cstdint>

// The tags that describe these frames, in ffmpeg's option words.
struct YuvFrameTags {
  const char* primaries;       // -color_primaries
  const char* transfer;        // -color_trc
  const char* matrix;          // -colorspace
  const char* range;           // -color_range
  const char* chromaLocation;  // -chroma_sample_location
};
extern const YuvFrameTags yuv_frame_tags;

// false unless scale is 1 or 2 and, at scale 1, width and height are even.
bool yuvFrameFits(int width, int height, int scale);
// Bytes of one frame of a width x height picture at `scale`.
size_t yuvFrameBytes(int width, int height, int scale);
// Writes one frame to `out` (yuvFrameBytes long). The picture must fit.
void yuvFrameConvert(const uint32_t* pixels, int width, int height, int scale, uint8_t* out);
