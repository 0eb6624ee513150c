/*
 * Encodes interleaved float samples into an Ogg Vorbis file with libvorbis and libogg. Open sets
 * up a VBR encoder, writes the three header packets and flushes them onto their own pages. Each
 * write copies samples into the encoder and drains finished blocks onto the file. Close marks the
 * end of the stream, writes what remains and frees everything. A failed write only clears `ok`,
 * which write and close then report.
 */
#include "vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstdlib>

struct VorbisWriter {
  FILE* file;
  int channels;
  bool ok;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
};

// A short write of either the header or the body clears ok. Encoding carries on regardless, so
// close still releases every library object.
static void writePage(VorbisWriter* w, const ogg_page& page) {
  if (std::fwrite(page.header, 1, page.header_len, w->file) != size_t(page.header_len) ||
      std::fwrite(page.body, 1, page.body_len, w->file) != size_t(page.body_len))
    w->ok = false;
}

// Moves whatever the encoder has finished into pages and onto the file.
static void drain(VorbisWriter* w) {
  // blockout returns 1 while a block is ready. Passing nullptr to vorbis_analysis hands the block
  // to the bitrate engine, from which flushpacket pulls the packets.
  while (vorbis_analysis_blockout(&w->dsp, &w->block) == 1) {
    vorbis_analysis(&w->block, nullptr);
    vorbis_bitrate_addblock(&w->block);
    ogg_packet packet;
    while (vorbis_bitrate_flushpacket(&w->dsp, &packet)) {
      ogg_stream_packetin(&w->stream, &packet);
      ogg_page page;
      while (ogg_stream_pageout(&w->stream, &page)) writePage(w, page);
    }
  }
}

VorbisWriter* vorbisWriterOpen(const char* path, int rate, int channels, float quality, int serial) {
  if (channels < 1 || channels > 2 || rate <= 0) return nullptr;
  VorbisWriter* w = static_cast<VorbisWriter*>(std::calloc(1, sizeof(VorbisWriter)));
  if (!w) return nullptr;
  vorbis_info_init(&w->info);
  // Only `info` is initialised at this point, so only it is cleared before freeing.
  if (vorbis_encode_init_vbr(&w->info, channels, rate, quality) != 0) {
    vorbis_info_clear(&w->info);
    std::free(w);
    return nullptr;
  }
  // The file is opened only after the encoder accepts the format, so a refused format never
  // creates or truncates a file.
  w->file = std::fopen(path, "wb");
  if (!w->file) {
    vorbis_info_clear(&w->info);
    std::free(w);
    return nullptr;
  }
  w->channels = channels;
  w->ok = true;
  vorbis_comment_init(&w->comment);
  vorbis_comment_add_tag(&w->comment, "TITLE", "nani demo track");
  vorbis_analysis_init(&w->dsp, &w->info);
  vorbis_block_init(&w->dsp, &w->block);
  ogg_stream_init(&w->stream, serial);

  ogg_packet id, comments, codebooks;
  vorbis_analysis_headerout(&w->dsp, &w->comment, &id, &comments, &codebooks);
  ogg_stream_packetin(&w->stream, &id);
  ogg_stream_packetin(&w->stream, &comments);
  ogg_stream_packetin(&w->stream, &codebooks);
  // The audio must start on a fresh page after the headers.
  ogg_page page;
  while (ogg_stream_flush(&w->stream, &page)) writePage(w, page);
  return w;
}

bool vorbisWriterWrite(VorbisWriter* w, const float* samples, int frames) {
  if (frames <= 0) return w->ok;
  // The encoder's buffer is one array per channel. For stereo, frame i's left sample is
  // samples[2i] and its right is samples[2i+1].
  float** buffer = vorbis_analysis_buffer(&w->dsp, frames);
  for (int c = 0; c < w->channels; ++c)
    for (int i = 0; i < frames; ++i) buffer[c][i] = samples[i * w->channels + c];
  vorbis_analysis_wrote(&w->dsp, frames);
  drain(w);
  return w->ok;
}

bool vorbisWriterClose(VorbisWriter* w) {
  if (!w) return false;
  // Writing 0 frames tells the encoder the stream has ended, so it gives out the last partial
  // block and an end-of-stream packet.
  vorbis_analysis_wrote(&w->dsp, 0);
  drain(w);
  ogg_page page;
  while (ogg_stream_flush(&w->stream, &page)) writePage(w, page);
  // Buffered bytes may first reach the file at fclose, so its failure also counts as a failed
  // write.
  if (std::fclose(w->file) != 0) w->ok = false;
  // ok is read here because w is freed below.
  const bool ok = w->ok;
  ogg_stream_clear(&w->stream);
  vorbis_block_clear(&w->block);
  vorbis_dsp_clear(&w->dsp);
  vorbis_comment_clear(&w->comment);
  vorbis_info_clear(&w->info);
  std::free(w);
  return ok;
}
