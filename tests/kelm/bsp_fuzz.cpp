// Feeds arbitrary bytes to the tree decoder and walks every decoded tree.
#include "kelm/klbsp.h"

static int depth(const klBspNode* n, int limit) {
  if (!n || limit == 0) return 0;
  int b = depth(n->back, limit - 1), f = depth(n->front, limit - 1);
  return 1 + (b > f ? b : f);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t count;
  char err[128];
  klBspNode* nodes = klBspDecode(data, (uint32_t)size, &count, err, sizeof err);
  if (nodes) {
    volatile int d = depth(nodes, 16);
    (void)d;
    klBspFree(nodes);
  }
  return 0;
}
