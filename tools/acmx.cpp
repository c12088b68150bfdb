// acmx FILE: decodes a compressed-audio file (plain, or with an "SFAD"
// prefix block) to raw 16-bit little-endian PCM on stdout, through the
// audio library's own file layer and decoder.
#include "audio/acmfile.h"

#include <cstdio>
#include <cstring>

static int compressed(char *) { return 1; }

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: acmx FILE\n");
    return 2;
  }
  if (strlen(argv[1]) >= ACM_NAME_MAX) {
    fprintf(stderr, "acmx: %s: name longer than %d characters\n", argv[1], ACM_NAME_MAX - 1);
    return 1;
  }
  acmFileInit(compressed);
  int h = acmFileOpen(argv[1], 0x8000);
  if (h < 0) {
    fprintf(stderr, "acmx: %s: cannot open, or not compressed audio\n", argv[1]);
    acmFileShutdown();
    return 1;
  }
  long length = acmFileLength(h);
  static unsigned char buf[65536];
  int n;
  while ((n = acmFileRead(h, buf, sizeof buf)) > 0) {
    if (fwrite(buf, 1, (size_t)n, stdout) != (size_t)n) {
      fprintf(stderr, "acmx: write failed\n");
      acmFileShutdown();
      return 1;
    }
  }
  long done = acmFileTell(h);
  acmFileShutdown();
  if (done < length) {
    fprintf(stderr, "acmx: %s: bad block after %ld of %ld bytes\n", argv[1], done, length);
    return 1;
  }
  return 0;
}
