// Arbitrary bytes as the movie file: the text read back is the file's first
// line, cut at 62 bytes, never holding a line end or a zero byte.
#include <cstring>

#include "drel/dreloptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char out[DREL_MOVIE_TEXT + 1];
  memset(out, 0x55, sizeof out);
  const size_t n = drelParseMovie(data, size, out);
  if (n > DREL_MOVIE_TEXT || n > size || out[n] != 0 || memcmp(out, data, n) != 0) __builtin_trap();
  if (memchr(out, '\n', n) || memchr(out, 0, n)) __builtin_trap();
  // It stops only at the end, the limit, or a line end.
  if (n < size && n < DREL_MOVIE_TEXT) {
    const uint8_t c = data[n];
    if (c != '\n' && c != 0 && !(c == '\r' && n + 1 < size && data[n + 1] == '\n')) __builtin_trap();
  }
  return 0;
}
