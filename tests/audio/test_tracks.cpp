/*
 * Builds the input files for the audio tests under per-process temp paths: tone files encoded as
 * Ogg Vorbis through the writer, files of given raw bytes, and edited Ogg byte streams. The stream
 * edits (chaining copies with new serial numbers, or changing the sample rate in the
 * identification header) change page bytes in place and then recompute each page's CRC with libogg
 * so the result still parses as valid Ogg.
 */
#include "test_tracks.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "vorbis_writer.h"

std::string audioTestPath(const std::string& name) {
  // The process id makes the path unique per test process, so parallel runs using the same name do
  // not overwrite each other's files.
  return ::testing::TempDir() + "nani_audio_" + std::to_string(getpid()) + "_" + name;
}

std::string audioTestToneFile(const std::string& name, int frames, double leftHz, double rightHz, double amplitude,
                              int rate, int channels) {
  const std::string path = audioTestPath(name);
  VorbisWriter* w = vorbisWriterOpen(path.c_str(), rate, channels, 0.6f, 1234);
  if (!w) return "";
  const double pi = 3.14159265358979323846;
  std::vector<float> block;
  bool ok = true;
  // Encodes in chunks of at most 4096 frames. For example, 44100 frames gives ten full chunks and
  // a last one of 3140.
  for (int start = 0; start < frames; start += 4096) {
    const int n = std::min(4096, frames - start);
    // Zero-filling first means any channel past the second stays silent. A mono file (channels 1)
    // fills only slot i, with the leftHz tone.
    block.assign(size_t(n) * channels, 0.0f);
    for (int i = 0; i < n; ++i) {
      // Time comes from the absolute frame index, not the index within the chunk, so the sine runs
      // on without a break across chunk edges.
      const double t = double(start + i) / rate;
      block[size_t(i) * channels] = float(amplitude * std::sin(2 * pi * leftHz * t));
      if (channels == 2) block[size_t(i) * 2 + 1] = float(amplitude * std::sin(2 * pi * rightHz * t));
    }
    // The call comes before `&& ok`, so a failure does not stop later chunks from being written.
    // The writer is still closed below either way.
    ok = vorbisWriterWrite(w, block.data(), n) && ok;
  }
  ok = vorbisWriterClose(w) && ok;
  return ok ? path : "";
}

std::string audioTestRawFile(const std::string& name, const std::string& bytes) {
  const std::string path = audioTestPath(name);
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string audioTestReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses a 2048-point analysis at 44100 Hz, about 21.53 Hz per bin. For example, bin 12 is about
// 258.4 Hz.
double audioTestBinHz(int k) { return k * 44100.0 / 2048.0; }

std::string audioTestChain(const std::string& link, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    // Each copy gets a fresh sync state fed the whole link, so pageout yields every complete page
    // of that copy in order.
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(link.size()));
    std::memcpy(buffer, link.data(), link.size());
    ogg_sync_wrote(&sync, static_cast<long>(link.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
      const uint32_t serial = 1000u + static_cast<uint32_t>(k);
      // Bytes 14 to 17 of an Ogg page header hold the stream serial, little-endian. Copy k gets
      // 1000+k, so each link is a separate stream. The checksum must be set again after this edit.
      for (int b = 0; b < 4; ++b) page.header[14 + b] = static_cast<unsigned char>(serial >> (8 * b));
      ogg_page_checksum_set(&page);
      out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
      out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }
    ogg_sync_clear(&sync);
  }
  return out;
}

std::string audioTestWithRate(std::string bytes, uint32_t rate) {
  // The identification header's rate sits 12 bytes into the first page's
  // body, which follows a one-segment table.
  const size_t at = 28 + 12;
  // Writes the new rate little-endian into bytes 40 to 43: 27 fixed header bytes and one lacing
  // byte put the body at 28.
  for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>(rate >> (8 * b));
  ogg_page page;
  page.header = reinterpret_cast<unsigned char*>(&bytes[0]);
  page.header_len = 28;
  page.body = reinterpret_cast<unsigned char*>(&bytes[28]);
  // With a single segment, its lacing value in byte 27 is the whole body length.
  page.body_len = static_cast<unsigned char>(bytes[27]);
  ogg_page_checksum_set(&page);
  return bytes;
}
