// BSP collision trees (".bsp" files, or the tail of a world model): an array
// of 24-byte nodes {float nx, ny, nz, d; int32 back, front}, node 0 the root.
// A point p is on a node's front side when n·p + d > 0. A missing back child
// is solid space, a missing front child empty space. The decoded tree is an
// array of its own with the child indices turned into addresses; the file
// bytes are not touched.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kelm/klvec.h"

enum { KL_BSP_NODE_SIZE = 24 };

typedef struct klBspNode {
  fvector normal;
  float d;
  float across;  // length of the normal's horizontal part, for cylinder sweeps
  struct klBspNode* back;   // null: solid
  struct klBspNode* front;  // null: empty
} klBspNode;

// Decodes size / 24 nodes (a trailing part node is ignored). Every child
// index must name a node and no path from the root may come back to a node
// on it. The array is allocated; on a bad tree the answer is null with the
// reason in err.
klBspNode* klBspDecode(const uint8_t* data, uint32_t size, int32_t* count, char* err, size_t errSize);
void       klBspFree(klBspNode* nodes);
