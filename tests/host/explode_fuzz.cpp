// Explode on arbitrary bytes: it must end, and stay inside its buffers.
#include <cstring>

#include "host/hexplode.h"

namespace {

// Holds the bytes not yet handed to the decoder and the number of output bytes accepted so far.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t produced;
};

// Hands out at most what remains and answers 0 once the input is used up.
size_t readInput(void* user, uint8_t* buf, size_t size) {
  auto* in = static_cast<Input*>(user);
  size_t n = size < in->size ? size : in->size;
  std::memcpy(buf, in->data, n);
  in->data += n;
  in->size -= n;
  return n;
}

// Accepts output until 4194304 bytes (1 << 22) are taken in total, then accepts none, so no input
// can make the run unbounded.
size_t takeSome(void* user, const uint8_t* buf, size_t size) {
  auto* in = static_cast<Input*>(user);
  size_t room = (1u << 22) - in->produced;
  size_t n = size < room ? size : room;
  in->produced += n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size, 0};
  hostExplode(readInput, takeSome, &in);
  return 0;
}
