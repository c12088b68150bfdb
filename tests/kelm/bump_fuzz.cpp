// Fuzz bytes as a ".bsp" tree, swept by a segment, a sphere and an upright
// cylinder whose ends and sizes come from the input's first 32 bytes (so
// they may be any float: not-a-number and infinities too).
#include <cmath>
#include <cstring>

#include "kelm/klbump.h"

static float at(const uint8_t* p) {
  float f;
  memcpy(&f, p, 4);
  return f;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enum { kHead = 32 };
  fvector a = {0, 0, 0.5f}, b = {3, -2, -4};
  float r = 0.5f, h = 1;
  if (size >= kHead) {
    a = {at(data), at(data + 4), at(data + 8)};
    b = {at(data + 12), at(data + 16), at(data + 20)};
    r = at(data + 24);
    h = at(data + 28);
    data += kHead;
    size -= kHead;
  }
  int32_t count;
  char err[128];
  klBspNode* nodes = klBspDecode(data, (uint32_t)size, &count, err, sizeof err);
  if (!nodes) return 0;
  fvector p, n, none = {0, 0, 0}, nan = {NAN, 0, 0};
  const fvector ends[][2] = {{a, b}, {b, a}, {a, a}, {a, nan}};
  for (const auto& e : ends) {
    klBumpSegmentBSP(nodes, 1, &e[0], &e[1], &p, &none, &n);
    for (int bottom = 0; bottom < 2; bottom++) {
      klBumpShapeBSP(nodes, KL_SHAPE_SPHERE, r, h, bottom, 1, &e[0], &e[1], &p, &none, &n);
      klBumpShapeBSP(nodes, KL_SHAPE_CYLINDER, r, h, bottom, 0, &e[0], &e[1], &p, &none, &n);
    }
    volatile const klBspNode* found = klBumpFindNode(nodes, e, 2);
    (void)found;
  }
  klBspFree(nodes);
  return 0;
}
