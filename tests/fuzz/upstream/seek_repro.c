/* Minimal reproducer for libvorbisfile 1.3.7's ov_pcm_seek on a damaged
   chained file (see README.md): opens the file and seeks to the frame given
   (34368 for broken-chained.ogg). Under AddressSanitizer, without
   libvorbis-02-stale-page-in-pcm-seek.patch: negative-size-param in memmove
   from ogg_stream_pagein, called by ov_pcm_seek with a page whose bytes
   later reads replaced. Plain C against vorbisfile only. */
#include <stdio.h>
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

int main(int argc, char **argv) {
  OggVorbis_File vf;
  if (argc != 3) {
    fprintf(stderr, "usage: seek_repro FILE.ogg FRAME\n");
    return 2;
  }
  if (ov_fopen(argv[1], &vf) != 0) {
    fprintf(stderr, "seek_repro: ov_fopen refused %s\n", argv[1]);
    return 1;
  }
  printf("links %ld, pcm total %lld, ov_pcm_seek: %d\n", ov_streams(&vf),
         (long long)ov_pcm_total(&vf, -1), ov_pcm_seek(&vf, atoll(argv[2])));
  ov_clear(&vf);
  return 0;
}
