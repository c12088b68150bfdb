// Fuzz target: the compressed-audio decoder on arbitrary bytes, opened with
// the input's size as a sound decoded whole in memory is, read in odd pieces
// and past failing blocks.
#include "audio/acm.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Input {
  const uint8_t *data;
  size_t size, pos;
};

int inputRead(void *handle, void *buf, int count) {
  Input *in = (Input *)handle;
  size_t n = in->size - in->pos < (size_t)count ? in->size - in->pos : (size_t)count;
  memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return (int)n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Input in{data, size, 0};
  int channels, rate;
  uint32_t samples;
  acmDecoder *d = acmOpenSized(inputRead, &in, size, &channels, &rate, &samples);
  if (!d) return 0;
  static uint8_t buf[4099];
  size_t total = 0;
  int failures = 0;
  while (total < (1u << 20) && failures < 4) {
    int n = acmRead(d, buf, (int)(sizeof buf - total % 7));
    if (n == 0) failures++;
    total += (size_t)n;
    if (total >= (size_t)samples * 2) break;
  }
  acmClose(d);
  return 0;
}
