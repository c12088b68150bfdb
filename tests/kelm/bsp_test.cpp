// Decoding of ".bsp" trees.
#include <gtest/gtest.h>

#include "kelm/klbsp.h"
#include "tools/modwrite.h"

namespace {

// Solid or empty at a point, walking down from the root.
bool solidAt(const klBspNode* node, fvector p) {
  // A null child ends the walk, so the tree needs no leaf nodes: a null on the front side reads as
  // empty and a null on the back side as solid. For example, a point behind every plane of the box
  // ends on a null back child and counts as solid.
  for (;;) {
    bool front = node->normal.x * p.x + node->normal.y * p.y + node->normal.z * p.z + node->d > 0;
    const klBspNode* next = front ? node->front : node->back;
    if (!next) return !front;
    node = next;
  }
}

// Count starts at -1 and err starts empty, so a test can see that the decoder wrote both.
// BadTreesAreRejected expects 0 and a message on every failure.
struct Tree {
  int32_t count = -1;
  char err[128] = "";
  klBspNode* nodes;
  explicit Tree(const std::vector<uint8_t>& b) {
    nodes = klBspDecode(b.data(), (uint32_t)b.size(), &count, err, sizeof err);
  }
  ~Tree() { klBspFree(nodes); }
};

TEST(KlBsp, BoxTreeDecodesAndClassifiesPoints) {
  std::vector<uint8_t> b = mwWriteBsp(mwBoxTree());
  b.resize(b.size() + 7);  // a part node at the end is not a node
  Tree t(b);
  ASSERT_NE(t.nodes, nullptr) << t.err;
  // The seven padding bytes must not raise the count above the box tree's six nodes.
  EXPECT_EQ(t.count, 6);
  // Node 2 holds the plane y = 1, with its back child at node 3 and nothing beyond it on the
  // front.
  EXPECT_FLOAT_EQ(t.nodes[2].normal.y, 1);
  EXPECT_FLOAT_EQ(t.nodes[2].d, -1);
  EXPECT_EQ(t.nodes[2].back, &t.nodes[3]);
  EXPECT_EQ(t.nodes[2].front, nullptr);
  EXPECT_TRUE(solidAt(t.nodes, {0, 0, 0}));
  EXPECT_TRUE(solidAt(t.nodes, {0.9f, -0.9f, 0.5f}));
  EXPECT_FALSE(solidAt(t.nodes, {0, 0, 1.5f}));
  EXPECT_FALSE(solidAt(t.nodes, {-3, 0, 0}));
}

// Node 2 is reached both as node 0's front and as node 1's back. The decoder must accept the
// shared node and link both to one decoded node.
TEST(KlBsp, SharedSubtreesAreNotLoops) {
  std::vector<mwBspNode> n(3);
  n[0].back = 1;
  n[0].front = 2;
  n[1].back = 2;
  Tree t(mwWriteBsp(n));
  ASSERT_NE(t.nodes, nullptr) << t.err;
  EXPECT_EQ(t.nodes[1].back, t.nodes[0].front);
}

TEST(KlBsp, BadTreesAreRejected) {
  struct {
    const char* what;
    std::vector<mwBspNode> nodes;
    size_t cut;
  } cases[] = {
      {"no node", {}, 0},
      {"part of a node", mwBoxTree(), 5 * 24 + 23},
      {"child past the end", {{0, 0, 1, 0, 1, -1}}, 0},
      {"front child past the end", {{0, 0, 1, 0, -1, 7}}, 0},
      {"root its own child", {{0, 0, 1, 0, -1, 0}}, 0},
      {"loop below the root", {{0, 0, 1, 0, 1, -1}, {0, 0, 1, 0, -1, 2}, {0, 0, 1, 0, 1, -1}}, 0},
  };
  // A cut of 0 keeps the whole byte stream; any other cut truncates it to that many bytes.
  for (auto& c : cases) {
    std::vector<uint8_t> b = mwWriteBsp(c.nodes);
    if (c.cut) b.resize(c.cut);
    Tree t(b);
    EXPECT_EQ(t.nodes, nullptr) << c.what;
    EXPECT_EQ(t.count, 0) << c.what;
    EXPECT_STRNE(t.err, "") << c.what;
  }
}

}  // namespace
