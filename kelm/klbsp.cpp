/*
 * Turns the 24-byte node records of a collision tree into a separate array of nodes that point to
 * their children. klBspDecode first reads every node's two child indices into a scratch array and
 * rejects any index at or past the node count. It then runs hasLoop from the root, and only after
 * both checks fills in planes, horizontal normal lengths and child pointers. A negative index
 * becomes a null child. The caller releases the array with klBspFree.
 */
#include "kelm/klbsp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "zent/ztbytes.h"
#include "zent/ztmem.h"

// Depth-first walk from the root: a child already on the walk's path is a
// loop. Nodes shared by two subtrees are fine.
static bool hasLoop(const int32_t* links, int32_t count) {
  enum { NEW, ON_PATH, DONE };
  uint8_t* state = (uint8_t*)ZT_ALLOC((size_t)count, 0);
  int32_t* stack = (int32_t*)ZT_ALLOC(sizeof(int32_t) * (size_t)count, 0);
  // 0 or 1 names the child to try next; 2 means both children are finished.
  uint8_t* next = (uint8_t*)ZT_ALLOC((size_t)count, 0);  // child to visit
  // A failed allocation counts as a loop, so the decoder turns the tree down.
  bool loop = !state || !stack || !next;
  if (!loop) {
    memset(state, NEW, (size_t)count);
    int top = 0;
    stack[top++] = 0;
    state[0] = ON_PATH;
    next[0] = 0;
    while (top > 0 && !loop) {
      int32_t n = stack[top - 1];
      if (next[n] == 2) {
        state[n] = DONE;
        top--;
        continue;
      }
      int32_t c = links[2 * n + next[n]++];
      // Negative children are leaves, and DONE subtrees were already checked. A node is pushed
      // only while NEW, so count stack slots are enough.
      if (c < 0 || state[c] == DONE) continue;
      if (state[c] == ON_PATH) {
        loop = true;
      } else {
        state[c] = ON_PATH;
        next[c] = 0;
        stack[top++] = c;
      }
    }
  }
  ZT_FREE(state);
  ZT_FREE(stack);
  ZT_FREE(next);
  return loop;
}

klBspNode* klBspDecode(const uint8_t* data, uint32_t size, int32_t* count, char* err, size_t errSize) {
  // For example, size 50 gives n = 2, and the last 2 bytes are ignored.
  int32_t n = (int32_t)(size / KL_BSP_NODE_SIZE);
  *count = 0;
  if (!data || n == 0) {
    snprintf(err, errSize, "%u bytes hold no tree node", size);
    return nullptr;
  }
  int32_t* links = (int32_t*)ZT_ALLOC(sizeof(int32_t) * 2 * (size_t)n, 0);
  klBspNode* nodes = (klBspNode*)ZT_ALLOC(sizeof(klBspNode) * (size_t)n, 0);
  bool ok = links && nodes;
  if (!ok) snprintf(err, errSize, "out of memory for %d tree nodes", n);
  for (int32_t i = 0; i < n && ok; i++) {
    const uint8_t* p = data + (size_t)i * KL_BSP_NODE_SIZE;
    for (int k = 0; k < 2 && ok; k++) {
      links[2 * i + k] = ztReadI32(p + 16 + 4 * k);
      // Only the upper bound is checked, because any negative index is a leaf.
      if (links[2 * i + k] >= n) {
        snprintf(err, errSize, "tree node %d: child %d out of range (%d nodes)", i, links[2 * i + k], n);
        ok = false;
      }
    }
  }
  if (ok && hasLoop(links, n)) {
    snprintf(err, errSize, "tree nodes form a loop");
    ok = false;
  }
  for (int32_t i = 0; i < n && ok; i++) {
    const uint8_t* p = data + (size_t)i * KL_BSP_NODE_SIZE;
    klBspNode* node = &nodes[i];
    node->normal = {ztReadF32(p), ztReadF32(p + 4), ztReadF32(p + 8)};
    node->d = ztReadF32(p + 12);
    // For example, a normal of (3, 4, 0) gives across = 5.
    node->across = sqrtf(node->normal.x * node->normal.x + node->normal.y * node->normal.y);
    node->back = links[2 * i] < 0 ? nullptr : &nodes[links[2 * i]];
    node->front = links[2 * i + 1] < 0 ? nullptr : &nodes[links[2 * i + 1]];
  }
  ZT_FREE(links);
  if (!ok) {
    ZT_FREE(nodes);
    return nullptr;
  }
  *count = n;
  return nodes;
}

void klBspFree(klBspNode* nodes) { ZT_FREE(nodes); }
