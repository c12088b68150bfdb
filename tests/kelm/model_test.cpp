// Decoding of ".mod" files written by the fixture writer, and rejection of
// spoiled ones.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "kelm/klmodel.h"
#include "tools/modwrite.h"

namespace {

// A decoded model over its own copy of the file bytes.
struct Decoded {
  // Owned by the struct so the buffer lives as long as md; the cube test shows decoded tables such
  // as md.slots pointing straight into md.data at the file's offsets, so these bytes must not be
  // freed or moved while md is in use.
  std::vector<uint8_t> bytes;
  // Zeroed before decoding, so after a refused file BadFilesAreRejected can check that slots is
  // still null.
  klModelData md = {};
  // Starts empty so that a refusal has to write a reason for BadFilesAreRejected to see a
  // non-empty string.
  char err[256] = "";
  int ok = 0;

  // Takes the bytes by value and moves them in, so callers passing a named vector keep their own
  // copy; the decode runs right away and ok is nonzero on success.
  explicit Decoded(std::vector<uint8_t> b) : bytes(std::move(b)) {
    ok = klModelDecode(&md, bytes.data(), (uint32_t)bytes.size(), err, sizeof err);
  }
  // klModelFree is called whether or not the decode succeeded.
  ~Decoded() { klModelFree(&md); }
};

// Names are fixed 16-byte fields with no terminator when full, so strnlen caps the read at 16:
// "cube" gives "cube", while "ABCDEFGHIJKLMNOP" fills the field and gives all 16 characters.
std::string name16(const char* n) { return std::string(n, strnlen(n, 16)); }

TEST(KlModel, CubeDecodesToItsDescription) {
  // Both layouts must decode to the same description; only where the vertex table lives differs,
  // as checked at the end of the loop.
  for (bool packed : {false, true}) {
    mwModel m = mwCube(2);
    m.packed = packed;
    Decoded d(mwWriteModel(m));
    ASSERT_TRUE(d.ok) << d.err;
    const klModelData& md = d.md;
    EXPECT_EQ(md.slotCount, 1);
    EXPECT_EQ(name16(md.slots[0].name), "cube");
    EXPECT_EQ(md.stripCount, 6);
    EXPECT_EQ(md.vertexCount, 24);
    EXPECT_EQ(md.textureCount, 1);
    EXPECT_EQ(name16(md.textures[0].name), "crate");
    EXPECT_STREQ(md.textures[0].ext, ".tex");
    EXPECT_EQ(md.slots[0].textureIndex, 0);
    EXPECT_EQ(md.header->worldModel, 0u);
    EXPECT_FLOAT_EQ(md.header->boxMax.z, 2);
    // The bounding radius is the corner distance: with boxMax.z of 2 on every axis, sqrt(2²+2²+2²)
    // = 2·sqrt(3), about 3.46.
    EXPECT_FLOAT_EQ(md.header->radius, std::sqrt(3.0f) * 2);
    EXPECT_EQ(md.animCount, 0);
    EXPECT_EQ(md.collGroups, nullptr);
    EXPECT_EQ(md.bspNodes, nullptr);
    // The last strip is the +Z side; its vertices carry the side's normal.
    const klModVertex& v = md.vertices[md.strips[5].firstVertex + 3];
    EXPECT_FLOAT_EQ(v.position.z, 2);
    // The +Z unit normal at full scale in both the 16-bit and the 8-bit copy.
    EXPECT_EQ(v.normal[2], 32767);
    EXPECT_EQ(v.normal8[2], 127);
    EXPECT_EQ(md.slotHulls[0], nullptr);
    EXPECT_EQ(md.roots.count, 1);
    // Aligned files are read in place, packed ones through aligned copies.
    EXPECT_EQ((uint8_t*)md.slots == md.data + md.header->slotOffset, true);
    EXPECT_EQ((uint8_t*)md.vertices == md.data + md.header->vertexOffset, !packed);
    // Whether read in place or copied, vertices start on a 4-byte boundary.
    EXPECT_EQ((uintptr_t)md.vertices % 4, 0u);
  }
}

TEST(KlModel, TwoSlotHierarchyAndAnimationTables) {
  Decoded d(mwWriteModel(mwTwoSlot()));
  ASSERT_TRUE(d.ok) << d.err;
  const klModelData& md = d.md;
  ASSERT_EQ(md.slotCount, 2);
  EXPECT_EQ(md.slots[1].parent, 0);
  ASSERT_EQ(md.roots.count, 1);
  // The root list holds tree nodes built from the slots' parent fields; each child node links back
  // to its parent node, and a root's parent is null.
  const klModelChild* root = (const klModelChild*)klListGet(&md.roots, 0);
  EXPECT_EQ(root->slot, 0);
  EXPECT_EQ(root->parent, nullptr);
  ASSERT_EQ(root->children.count, 1);
  const klModelChild* arm = (const klModelChild*)klListGet(&root->children, 0);
  EXPECT_EQ(arm->slot, 1);
  EXPECT_EQ(arm->parent, root);

  EXPECT_EQ(md.animCount, 1);
  EXPECT_EQ(md.anims[0].id, 3);
  EXPECT_FLOAT_EQ(md.anims[0].rate, 2);
  EXPECT_EQ(md.trackCount, 2);
  EXPECT_EQ(md.targetCount, 2);
  EXPECT_EQ(md.keyCount, 4);
  EXPECT_EQ(md.valueCount, 4);
  EXPECT_EQ(md.targets[1].property, 2);
  EXPECT_EQ(md.targets[1].slot, 1);
  EXPECT_FLOAT_EQ(md.values[md.keys[1].value].f[1], 2);
  EXPECT_EQ(md.animIdCount, 4);
  // The id table has 4 entries, but only id 3 names a record (record 0); negative ids, ids with no
  // record and ids past the table all give -1.
  EXPECT_EQ(klModelAnimIndex(&md, 3), 0);
  for (int id : {-1, 0, 2, 4, 1000}) EXPECT_EQ(klModelAnimIndex(&md, id), -1) << id;
}

TEST(KlModel, WorldModelWithCollisionMeshAndEmbeddedTree) {
  Decoded d(mwWriteModel(mwWorld()));
  ASSERT_TRUE(d.ok) << d.err;
  const klModelData& md = d.md;
  EXPECT_NE(md.header->worldModel, 0u);
  EXPECT_EQ(md.header->animCount, 0);
  EXPECT_EQ(md.animCount, 0);
  EXPECT_FLOAT_EQ(md.slots[1].worldPosition.y, 10);
  EXPECT_EQ(md.collGroupCount, 2);
  EXPECT_EQ(md.collTriCount, 4);
  EXPECT_EQ(md.collVertCount, 6);
  EXPECT_EQ(md.collGroups[1].firstTri, 2);
  EXPECT_FLOAT_EQ(md.collTris[0].normal.z, 1);
  EXPECT_EQ(md.slots[1].collGroup, 1);
  ASSERT_EQ(md.bspNodeCount, 6);
  EXPECT_EQ(md.bspData, md.data + md.header->animOffset);
  EXPECT_EQ(md.bspSize, 6u * KL_BSP_NODE_SIZE);
  EXPECT_EQ(md.bspNodes[0].back, &md.bspNodes[1]);
  EXPECT_EQ(md.bspNodes[5].back, nullptr);
  EXPECT_EQ(name16(md.textures[1].ext), ".bsp");
}

TEST(KlModel, NegativeCollisionOffsetDropsTheWholeMesh) {
  // Each of the three header words is made negative in turn; any one of them drops groups,
  // triangles and vertices together, and the file still decodes.
  for (int off : {68, 72, 76}) {
    std::vector<uint8_t> b = mwWriteModel(mwWorld());
    mwPut32(b, off, -5);
    Decoded d(b);
    ASSERT_TRUE(d.ok) << d.err;
    EXPECT_EQ(d.md.collGroups, nullptr);
    EXPECT_EQ(d.md.collTris, nullptr);
    EXPECT_EQ(d.md.collVerts, nullptr);
    EXPECT_EQ(d.md.collGroupCount, 0);
  }
}

TEST(KlModel, HiddenSlotsAndNames) {
  mwModel m = mwTwoSlot();
  m.slots[1].forceHidden = 1;
  m.slots[0].name = "ABCDEFGHIJKLMNOP";  // 16 characters, no terminator in the file
  Decoded d(mwWriteModel(m));
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(d.md.slots[0].hidden, 0);
  EXPECT_EQ(d.md.slots[1].hidden, 1);
  // The comparison ignores case and stops after 16 characters, so the extra "QRS" in the second
  // name does not count.
  EXPECT_TRUE(klNameEqual(d.md.slots[0].name, "abcdefghijklmnop"));
  EXPECT_TRUE(klNameEqual(d.md.slots[0].name, "abcdefghijklmnopQRS"));
  struct {
    const char *a, *b;
    int equal;
  } cases[] = {{"Head", "HEAD", 1}, {"head", "heads", 0}, {"", "", 1}, {"gun", "gum", 0}, {"a[", "A{", 0}};
  for (auto& c : cases) EXPECT_EQ(klNameEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(KlModel, CubeShadowMesh) {
  mwModel m = mwCube();
  m.slots[0].shadowMesh = 1;
  Decoded d(mwWriteModel(m));
  ASSERT_TRUE(d.ok) << d.err;
  const klHull* h = d.md.slotHulls[0];
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->vertexCount, 8);
  EXPECT_EQ(h->normalCount, 6);
  EXPECT_EQ(h->faceCount, 12);
  EXPECT_EQ(h->edgeCount, 12);  // the cube's edges; the quads' diagonals join equal normals
  // Each edge kept joins two faces with different normals.
  for (int i = 0; i < h->edgeCount; i++) EXPECT_NE(h->edges[i].normal[0], h->edges[i].normal[1]);
  // The first face: third vertex entered first, then the second and the first.
  EXPECT_EQ(h->faces[0].vertex[2], 0);
  EXPECT_EQ(h->faces[0].vertex[1], 1);
  EXPECT_EQ(h->faces[0].vertex[0], 2);
  // The first face lies on the -X side.
  EXPECT_FLOAT_EQ(h->normals[h->faces[0].normal].x, -1);
}

TEST(KlModel, ShadowMeshFacesFromStripLengths) {
  // A strip of n vertices gives n-2 triangles, and none below 3: n = 2 gives 0, 3 gives 1, 5 gives
  // 3.
  for (int n : {2, 3, 5}) {
    mwModel m = mwCube();
    m.slots[0].shadowMesh = 1;
    m.slots[0].strips.resize(1);
    m.slots[0].strips[0].vertices.resize((size_t)n);
    for (int i = 0; i < n; i++) m.slots[0].strips[0].vertices[(size_t)i].position = {(float)i, (float)(i % 2), 0};
    Decoded d(mwWriteModel(m));
    ASSERT_TRUE(d.ok) << d.err;
    ASSERT_NE(d.md.slotHulls[0], nullptr);
    EXPECT_EQ(d.md.slotHulls[0]->faceCount, n - 2 > 0 ? n - 2 : 0) << n;
  }
}

// Strips without a triangle need not point at vertices that exist: a model
// with no vertices at all and an empty strip whose first vertex is 7.
TEST(KlModel, EmptyStripsOfAShadowMeshPointNowhere) {
  mwModel m = mwCube();
  m.slots[0].shadowMesh = 1;
  m.slots[0].strips.assign(1, mwStrip{});
  std::vector<uint8_t> file = mwWriteModel(m);
  // The header word at 56 is used as the offset of the strip record, whose first field is the
  // first vertex.
  mwPut32(file, mwGet32(file, 56), 7);   // the strip's first vertex
  Decoded d(file);
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(d.md.vertexCount, 0);
  ASSERT_NE(d.md.slotHulls[0], nullptr);
  EXPECT_EQ(d.md.slotHulls[0]->faceCount, 0);
  EXPECT_EQ(d.md.slotHulls[0]->vertexCount, 0);
}

TEST(KlModel, OversizedShadowMeshIsDropped) {
  // A 300-by-1 grid is too large for a hull: the model still decodes, but without one.
  mwModel m = mwGrid(300, 1);
  m.slots[0].shadowMesh = 1;
  Decoded d(mwWriteModel(m));
  ASSERT_TRUE(d.ok) << d.err;
  EXPECT_EQ(d.md.slotHulls[0], nullptr);
}

// Each case spoils a good file; the decoder must refuse it with a reason.
struct Spoil {
  // Printed with each failed check to name the case.
  const char* what;
  // A plain function building the good model, so every case starts from its own fresh file.
  std::function<mwModel()> model;
  // Edits the written bytes in place; it gets the good file's decode so it can find record offsets
  // through its header.
  std::function<void(std::vector<uint8_t>&, const klModelData&)> spoil;
};

// Offsets inside a slot record and an animation record.
constexpr int kSlotParent = 108, kSlotStrips = 114, kSlotTexture = 135, kSlotGroup = 122;

// Wraps mwCube so that it can be called with no arguments, since a default argument is not carried
// through a function pointer or std::function.
mwModel cube() { return mwCube(); }

// Slot records are 136 bytes each: slot 1's parent sits at slotOffset + 136 + 108 = slotOffset +
// 244.
size_t slotAt(const klModelData& md, int i, int field) { return md.header->slotOffset + 136 * i + field; }

// Tables that share the file's bytes: the decoder's own writes (a slot's
// hidden flag) changed a strip it had checked into one with a vertex the
// model does not have. Found by the fuzz target; refused as it is read.
TEST(KlModel, TablesSharingBytesAreRefused) {
  // A stored input kept under the source tree; the test stops at the assertion if it cannot be
  // opened.
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/tests/kelm/corpus/mod/overlapping-tables", std::ios::binary);
  ASSERT_TRUE(f.good());
  Decoded d(std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {}));
  EXPECT_FALSE(d.ok);
  // The refusal has to name the overlap, not just fail.
  EXPECT_NE(std::string(d.err).find("overlap"), std::string::npos) << d.err;
}

TEST(KlModel, BadFilesAreRejected) {
  const Spoil cases[] = {
      {"slot count past the end", cube, [](auto& b, auto&) { mwPut16(b, 18, 200); }},
      {"negative slot count", cube, [](auto& b, auto&) { mwPut16(b, 18, -1); }},
      {"slot offset past the end", cube, [](auto& b, auto&) { mwPut32(b, 32, (int32_t)b.size()); }},
      {"texture count past the end", cube, [](auto& b, auto&) { mwPut16(b, 24, 1000); }},
      {"strip count past the end", cube, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 0, kSlotStrips), 500); }},
      {"negative strip count", cube, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 0, kSlotStrips), -2); }},
      {"vertex count past the end", cube,
       [](auto& b, auto& md) { mwPut32(b, md.header->stripOffset + 4, 1 << 30); }},
      {"negative first vertex", cube, [](auto& b, auto& md) { mwPut32(b, md.header->stripOffset, -4); }},
      {"texture index out of range", cube, [](auto& b, auto& md) { b[slotAt(md, 0, kSlotTexture)] = 1; }},
      {"parent out of range", mwTwoSlot, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 1, kSlotParent), 2); }},
      {"parent below -1", mwTwoSlot, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 1, kSlotParent), -2); }},
      {"slot its own parent", mwTwoSlot, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 1, kSlotParent), 1); }},
      {"parent loop", mwTwoSlot, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 0, kSlotParent), 1); }},
      {"animation count past the end", mwTwoSlot, [](auto& b, auto&) { mwPut16(b, 8, 60000); }},
      {"track range past the end", mwTwoSlot, [](auto& b, auto& md) { mwPut32(b, md.header->animOffset + 28, 9999); }},
      {"track target out of range", mwTwoSlot, [](auto& b, auto& md) { mwPut32(b, md.header->trackOffset, 2); }},
      {"negative track target", mwTwoSlot, [](auto& b, auto& md) { mwPut32(b, md.header->trackOffset, -1); }},
      {"target slot out of range", mwTwoSlot, [](auto& b, auto& md) { b[md.header->targetOffset + 3] = 2; }},
      {"key range past the end", mwTwoSlot, [](auto& b, auto& md) { mwPut16(b, md.header->trackOffset + 6, 3000); }},
      {"key value out of range", mwTwoSlot, [](auto& b, auto& md) { mwPut32(b, md.header->keyOffset + 4, 1 << 28); }},
      {"animation id table past the end", mwTwoSlot, [](auto& b, auto& md) { mwPut32(b, md.header->animOffset, 1 << 20); }},
      {"animation id names no record", mwTwoSlot, [](auto& b, auto& md) { b[md.header->animIdOffset + 3] = 1; }},
      {"collision group count past the end", mwWorld, [](auto& b, auto&) { mwPut16(b, 26, 3000); }},
      {"collision triangle past the end", mwWorld, [](auto& b, auto& md) { mwPut32(b, md.header->collGroupOffset + 4, 1 << 26); }},
      {"collision vertex out of range", mwWorld, [](auto& b, auto& md) { mwPut32(b, md.header->collTriOffset, 1 << 27); }},
      {"negative collision vertex", mwWorld, [](auto& b, auto& md) { mwPut32(b, md.header->collTriOffset + 4, -3); }},
      {"slot collision group out of range", mwWorld, [](auto& b, auto& md) { mwPut16(b, slotAt(md, 1, kSlotGroup), 2); }},
      {"tree offset past the end", mwWorld, [](auto& b, auto&) { mwPut32(b, 36, (int32_t)b.size() + 24); }},
      {"tree offset negative", mwWorld, [](auto& b, auto&) { mwPut32(b, 36, -2); }},
      {"model missing its tree", mwWorld, [](auto& b, auto&) { mwPut32(b, 36, (int32_t)b.size()); }},
      {"tree child out of range", mwWorld, [](auto& b, auto& md) { mwPut32(b, md.header->animOffset + 16, 6); }},
      {"tree loop", mwWorld, [](auto& b, auto& md) { mwPut32(b, md.header->animOffset + 24 * 3 + 16, 1); }},
  };
  // Decoding the untouched file first proves the case starts from a good model and gives the spoil
  // its offsets.
  for (const Spoil& c : cases) {
    std::vector<uint8_t> b = mwWriteModel(c.model());
    Decoded good(b);
    ASSERT_TRUE(good.ok) << c.what << ": " << good.err;
    // good holds its own copy of the bytes, so editing b leaves the decode the spoil reads from
    // unchanged.
    c.spoil(b, good.md);
    Decoded bad(b);
    EXPECT_FALSE(bad.ok) << c.what;
    EXPECT_STRNE(bad.err, "") << c.what;
    // A refused file must leave no slot table behind.
    EXPECT_EQ(bad.md.slots, nullptr) << c.what;
  }
}

TEST(KlModel, EveryTruncationIsRejected) {
  // Every prefix shorter than the whole file, from zero bytes up to one byte short, must be
  // refused for each of the three models.
  for (mwModel (*make)() : {cube, mwTwoSlot, mwWorld}) {
    std::vector<uint8_t> full = mwWriteModel(make());
    for (size_t n = 0; n < full.size(); n++) {
      // The prefix is copied into a new vector, so each decode sees a buffer of exactly n bytes.
      Decoded d(std::vector<uint8_t>(full.begin(), full.begin() + (long)n));
      EXPECT_FALSE(d.ok) << "size " << n << " of " << full.size();
    }
  }
}

}  // namespace
