// Encodes float samples into an Ogg Vorbis file as they come. The output is
// the same byte for byte for the same input: the stream serial number is a
// parameter, and nothing else in the file depends on time or chance.
#pragma once

struct VorbisWriter;

// channels 1 or 2; quality -0.1 .. 1.0 (libvorbisenc's VBR scale). nullptr,
// with nothing left open, when the file cannot be created or the encoder
// refuses the format.
VorbisWriter* vorbisWriterOpen(const char* path, int rate, int channels, float quality, int serial);
// `samples` holds frames * channels interleaved values in -1 .. 1.
bool vorbisWriterWrite(VorbisWriter* writer, const float* samples, int frames);
// Ends the stream and closes the file; false when any write failed. The
// writer is freed either way. Accepts nullptr (returns false).
bool vorbisWriterClose(VorbisWriter* writer);
