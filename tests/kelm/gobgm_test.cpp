// Model resources through the resource table (decoding, dependencies, the
// embedded tree, bad files) and model instances on objects (building, slot
// world transforms, look-ups, switches, slot children).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "kelm/klgobgm.h"
#include "modelfix.h"
#include "tests/support/scratch.h"
#include "tools/modwrite.h"
#include "tools/zipwrite.h"
#include "zent/ztfile.h"
#include "zent/ztio.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"

namespace fs = std::filesystem;

namespace {

void expectNear(const fvector& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

quaternion aboutZ(float angle) {
  quaternion q;
  QuatFromAxisAngle(&q, &klAxisZ, angle);
  return q;
}

// Loading a model keeps its raw bytes as md->data and enters each slot texture with one reference,
// queued rather than read. Releasing the model drops that reference again, which unloads the
// texture.
TEST_F(ModelTest, ModelLoadsFindsSlotTexturesAndDemandsItsTable) {
  putModel("cube", mwCube());
  ztResourceRecord* r = record("cube", ".mod");
  ASSERT_NE(r, nullptr);
  klModelData* md = (klModelData*)ztGetResource(r);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(md->data, r->data);
  ztResourceRecord* crate = entered("crate", ".tex");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(md->slotTextures[0], crate);
  // The model holds the only reference to the texture, so releasing the model below takes it to
  // zero.
  EXPECT_EQ(crate->refCount, 1);
  EXPECT_EQ(crate->state, ZT_RES_LOADING);  // queued, not read at once
  pumpAll();
  EXPECT_EQ(crate->state, ZT_RES_LOADED);
  ztReleaseResource(r);
  // Release clears both the decoded object and the bytes, so md must not be used after this point.
  EXPECT_EQ(r->object, nullptr);
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(crate->refCount, 0);
  EXPECT_EQ(crate->state, ZT_RES_NOT_LOADED);
}

// A world model's embedded tree becomes its own loaded .bsp record, filled from the model's bytes.
// A demand from elsewhere keeps the tree alive after the model is released.
TEST_F(ModelTest, EmbeddedTreeIsEnteredNotReadAndGoesWithTheModel) {
  putModel("world", mwWorld());
  std::vector<mwBspNode> other(1);
  // This file holds a one-node tree, while the record checked below has six nodes, which shows the
  // embedded tree is used and the file is never read.
  put("world.bsp", mwWriteBsp(other));  // a file of the same name is not read
  ztResourceRecord* r = record("world", ".mod");
  ASSERT_NE(ztGetResource(r), nullptr);
  ztResourceRecord* tree = entered("world", ".bsp");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->type, ZT_RES_BSP);
  EXPECT_EQ(tree->state, ZT_RES_LOADED);
  EXPECT_EQ(tree->refCount, 1);
  // Six nodes of KL_BSP_NODE_SIZE bytes each, the count of mwWorld's embedded tree.
  EXPECT_EQ(tree->size, 6u * KL_BSP_NODE_SIZE);
  ASSERT_NE(tree->object, nullptr);
  klBspNode* nodes = (klBspNode*)tree->object;
  // Child links are resolved into pointers within the same node array.
  EXPECT_EQ(nodes[0].back, &nodes[1]);
  // The tree record never enters the load queue; only the stone texture is waiting there.
  EXPECT_EQ(klListCountOf(ztGetLoadQueue(), (klListItem)tree), 0);
  EXPECT_EQ(ztGetLoadQueue()->count, 1);  // the stone texture only

  // Someone else keeps the tree: it outlives the model's bytes intact.
  ztDemandResource(tree);
  ztReleaseResource(r);
  EXPECT_EQ(r->object, nullptr);
  EXPECT_EQ(tree->refCount, 1);
  // The nodes are the same array as before and the last one still reads correctly, so they do not
  // live inside the model's freed bytes.
  ASSERT_EQ(tree->object, nodes);
  EXPECT_FLOAT_EQ(nodes[5].normal.z, -1);
  ztReleaseResource(tree);
  EXPECT_EQ(tree->object, nullptr);
  EXPECT_EQ(tree->state, ZT_RES_NOT_LOADED);

  // Loaded again, the model makes the record again.
  ASSERT_NE(ztGetResource(r), nullptr);
  // Reloading the model enters the tree again with a fresh single reference.
  EXPECT_EQ(tree->state, ZT_RES_LOADED);
  EXPECT_EQ(tree->refCount, 1);
}

// A non-world model with hasBsp gets its tree from a separate .bsp file. The look-up happens only
// in klGobGMBuild, so a freshly shown instance still has a null bsp.
TEST_F(ModelTest, TreeFilesAndInstancesThatLookThemUp) {
  mwModel m = mwCube();
  m.hasBsp = true;
  putModel("crate", m);
  put("crate.bsp", mwWriteBsp(mwBoxTree()));
  KLGOB* gob = show("box", "crate");
  ASSERT_NE(gob->model, nullptr);
  EXPECT_EQ(gob->model->bsp, nullptr);
  klGobGMBuild(gob);
  ztResourceRecord* tree = gob->model->bsp;
  ASSERT_NE(tree, nullptr);
  held.push_back(tree);
  EXPECT_EQ(tree->state, ZT_RES_LOADED);
  ASSERT_NE(tree->object, nullptr);
  // Node 4 links back to node 5 in mwBoxTree; the bad-files test below instead sets node 5's back
  // link to node 0.
  EXPECT_EQ(((klBspNode*)tree->object)[4].back, &((klBspNode*)tree->object)[5]);

  // A world model's own tree is found although no file has its name.
  mwModel w = mwWorld();
  w.hasBsp = true;
  putModel("level", w);
  KLGOB* level = show("level", "level");
  klGobGMBuild(level);
  ASSERT_NE(level->model->bsp, nullptr);
  // A world model needs no file: its tree is the record entered under the model's own name.
  EXPECT_EQ(level->model->bsp, entered("level", ".bsp"));
}

// Three damaged inputs each take the failure path: a slot count of 300, a world whose embedded BSP
// is rejected, and a tree that loops. Each leaves its record empty and writes a message naming the
// file.
TEST_F(ModelTest, BadFilesTakeTheFailurePathAndNameTheFile) {
  std::vector<uint8_t> bad = mwWriteModel(mwTwoSlot());
  // Overwrites a 16-bit value so that the loader reports 300 slot records, as the expected message
  // shows.
  mwPut16(bad, 18, 300);
  put("broken.mod", bad);
  std::vector<uint8_t> treeless = mwWriteModel(mwWorld());
  // Writes the file's own length here, which the loader rejects with the embedded BSP message.
  mwPut32(treeless, 36, (int32_t)treeless.size());
  put("treeless.mod", treeless);
  std::vector<mwBspNode> loop = mwBoxTree();
  // Points node 5 back at node 0, which the tree loader must refuse.
  loop[5].back = 0;
  put("loop.bsp", mwWriteBsp(loop));

  testing::internal::CaptureStderr();
  KLGOB* gob = show("g", "broken");
  KLGOB* world = show("w", "treeless");
  ztResourceRecord* tree = record("loop", ".bsp");
  EXPECT_EQ(klGobGMGetModel(gob), nullptr);
  EXPECT_EQ(klGobGMGetModel(world), nullptr);
  EXPECT_EQ(ztGetResource(tree), nullptr);
  std::string log = testing::internal::GetCapturedStderr();
  // The loop message is matched only up to the file name, because its reason text is not pinned
  // down here.
  for (const char* msg : {"Kelm: Bad Resource 'broken.mod': slots: 300 records",
                          "Kelm: Bad Resource 'treeless.mod': embedded BSP", "Kelm: Bad Resource 'loop.bsp': "})
    EXPECT_NE(log.find(msg), std::string::npos) << msg << "\n" << log;
  // Every failure clears both the decoded object and the raw bytes.
  for (ztResourceRecord* r : {gob->model->model, world->model->model, tree}) {
    EXPECT_EQ(r->object, nullptr) << r->name;
    EXPECT_EQ(r->data, nullptr) << r->name;
  }
  // A world model that fails leaves no embedded tree record behind.
  EXPECT_EQ(entered("treeless", ".bsp"), nullptr);

  // Objects with a bad model stay unbuilt and answer every query safely.
  EXPECT_FALSE(klGobGMIsBuilt(gob));
  EXPECT_EQ(klGobGMGetTotalSlots(gob), 0);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "arm"), -1);
  EXPECT_EQ(klGobGMGetSltNameByIndex(gob, 0), nullptr);
  EXPECT_EQ(klGobGMGetSlot(gob, 0), nullptr);
  EXPECT_EQ(klGobGMIsSolid(gob, 0), 0);
  // Must simply return on an unbuilt instance; nothing is checked afterward.
  klGobGMSetSolid(gob, 0, 1);
  EXPECT_EQ(klGobGMIsWorldModel(world), 0);
  EXPECT_EQ(klGobGMBuildIfLoaded(gob), 0);
  gob->position = {1, 2, 3};
  fvector p;
  quaternion q;
  klGobGMGetSlotWorld(gob, 1, &p, &q);
  // With no model, the slot transform falls back to the object's own position.
  expectNear(p, 1, 2, 3);
  // Runs a full frame so that the scene's per-frame build pass meets these unbuilt instances.
  frame();  // the scene's builder passes over them
}

// A model whose archive entry lost one bit: the frames that keep asking
// for it see one report. Each ask is a demand of a record in state 0: it is
// read again (in silence) and counts a reference.
TEST_F(ModelTest, ADamagedArchiveEntryIsReportedOnce) {
  const std::vector<uint8_t> file = mwWriteModel(mwCube());
  zipwEntry entry = zipwFile("cube.mod", file);
  entry.stream = zipwImplodeLiterals(file);
  std::vector<uint8_t> zip = zipwBuild({entry});
  // A ZIP local header is 30 fixed bytes followed by the name, so this offset flips one bit in the
  // middle of the entry's compressed stream.
  zip[30 + entry.name.size() + entry.stream.size() / 2] ^= 0x10;
  put("base.zip", zip);
  ztOpenArchives();
  KLGOB* gob = show("g", "cube");
  ASSERT_NE(gob->model, nullptr);
  ztResourceRecord* r = gob->model->model;
  // This demand queues the model, so the first update reads the damaged entry and prints the one
  // report.
  ztDemandResource(r);
  testing::internal::CaptureStderr();
  for (int frame = 0; frame < 20; frame++) {
    ztUpdateResources();
    // Each frame's query of a failed record demands it again, which is why refCount climbs to at
    // least 20 below.
    EXPECT_EQ(klGobGMGetModel(gob), nullptr);
    EXPECT_EQ(klGobGMGetTotalSlots(gob), 0);
  }
  const std::string log = testing::internal::GetCapturedStderr();
  const std::string box = "Kelm: Cannot Open Resource 'cube.mod'";
  size_t boxes = 0;
  // Counts every occurrence of the message, not just the first.
  for (size_t at = log.find(box); at != std::string::npos; at = log.find(box, at + 1)) boxes++;
  EXPECT_EQ(boxes, 1u) << log;
  EXPECT_GE(r->refCount, 20);   // a get of a record in state 0 demands it
  EXPECT_EQ(r->state, ZT_RES_NOT_LOADED);
  EXPECT_FALSE(ztIsLoadingResources());
  ztDemandResource(r);   // queued again, and read again in silence
  const int32_t refs = r->refCount;
  EXPECT_TRUE(ztIsLoadingResources());
  testing::internal::CaptureStderr();
  // A get on a queued record reads it at once; the failure stays silent, and the load queue ends
  // up empty.
  EXPECT_EQ(ztGetResource(r), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Kelm:"), std::string::npos);
  EXPECT_EQ(r->refCount, refs);   // it was queued: the get adds none
  EXPECT_EQ(r->state, ZT_RES_NOT_LOADED);
  EXPECT_FALSE(ztIsLoadingResources());
  ztCloseArchives();
}

// Unknown or null names create nothing, and the queries accept a null object.
TEST_F(ModelTest, NoSuchModelGivesNoInstance) {
  EXPECT_EQ(klGobGMCreate("nothing"), nullptr);
  EXPECT_EQ(klGobGMCreate(nullptr), nullptr);
  EXPECT_EQ(klGobGMGetSltIndexByName(nullptr, "x"), -1);
  EXPECT_EQ(klGobGMGetTotalSlots(nullptr), 0);
  EXPECT_EQ(klGobIsWorldModel(nullptr), 0);
}

// Building copies per-slot flags, colours and values from the file into the instance. The slot
// count and bounds can be read without building first.
TEST_F(ModelTest, BuildFillsSlotsFromTheFile) {
  mwModel m = mwTwoSlot();
  m.slots[0].shadowMesh = 1;
  m.slots[1].solid = 0;
  putModel("robot", m);
  KLGOB* gob = show("r", "robot");
  klModelInstance* in = gob->model;
  // Before a build, the instance carries only KL_INST_NEW and is fully opaque.
  EXPECT_EQ(in->flags, KL_INST_NEW);
  EXPECT_FLOAT_EQ(in->transparency, 1);
  EXPECT_FALSE(klGobGMIsBuilt(gob));
  // Reading the slot count does not build the instance, as the next check confirms.
  EXPECT_EQ(klGobGMGetTotalSlots(gob), 2);
  EXPECT_FALSE(klGobGMIsBuilt(gob));
  klGobGMBuild(gob);
  ASSERT_TRUE(klGobGMIsBuilt(gob));
  EXPECT_EQ(in->slotCount, 2);
  EXPECT_EQ(in->flags, KL_INST_NEW | KL_INST_SHADOW_MESHES);  // 0x4 from the arm's byte 126
  const klSlotInstance& base = in->slots[0];
  const klSlotInstance& arm = in->slots[1];
  EXPECT_EQ(base.flags, KL_SLOT_VISIBLE | KL_SLOT_COLLIDABLE | KL_SLOT_SOLID);
  // With solid cleared in the file, the arm is left with only the collidable bit.
  EXPECT_EQ(arm.flags, KL_SLOT_COLLIDABLE);
  EXPECT_FLOAT_EQ(base.colour.r, 0.5f);
  EXPECT_FLOAT_EQ(base.values[2], 0.25f);
  EXPECT_FLOAT_EQ(base.rotation.w, 1);
  EXPECT_FLOAT_EQ(base.overrideRotation.w, 1);
  EXPECT_FLOAT_EQ(base.fade, 1);
  EXPECT_FLOAT_EQ(base.pieceLife, 3);
  EXPECT_EQ(base.pieceCount, 0);
  expectNear(in->boxMax, 1, 3, 2);
  // One play state; the rest pose leaves state 0 stopped with style 1.
  ASSERT_EQ(in->animCount, 1);
  const klAnimState& s = in->anims[0];
  EXPECT_EQ(s.playing, 0u);
  EXPECT_EQ(s.style, 1u);
  EXPECT_EQ(s.priority, 1);
  EXPECT_FLOAT_EQ(s.speed, 1);
  EXPECT_FLOAT_EQ(s.weight, 0);
  EXPECT_FLOAT_EQ(s.weightRate, 1);
  EXPECT_EQ(in->current, nullptr);
  fvector c;
  float radius;
  EXPECT_EQ(klGobGMGetBoundingSphere(gob, &c, &radius), 0);
  // The centre (0, 1, 1) lies halfway between a box minimum of (-1, -1, 0) and boxMax (1, 3, 2).
  // Its diagonal (2, 4, 2) has length sqrt(24), and half of that is the radius sqrt(6).
  expectNear(c, 0, 1, 1);
  EXPECT_NEAR(radius, std::sqrt(6.0f), 1e-5f);
}

// The fade distance comes from the file's model radius less 2 (at least
// 2.5), whatever the box around the model (here a sphere of radius 2.45).
TEST_F(ModelTest, DistanceFadeUsesTheModelRadius) {
  // The fade is linear over one unit below the start distance. For radius 10 the start is 8, so
  // 7.5 gives 0.5 and 7 gives 0. For radius 3 or 0 the start is 2.5, so 2 gives 0.5 and 2.25 gives
  // 0.75.
  const struct { float radius, distance, value; } cases[] = {
      {10, 9, 1}, {10, 8, 1}, {10, 7.5f, 0.5f}, {10, 7, 0}, {10, 3, 0},
      {3, 2.5f, 1}, {3, 2, 0.5f}, {3, 1.5f, 0}, {0, 2.25f, 0.75f},
  };
  KLGOB* viewer = make("viewer");
  for (const auto& c : cases) {
    mwModel m = mwTwoSlot();
    m.radius = c.radius;
    // Each case gets its own model name, taken from its index in the array.
    std::string name = "fade" + std::to_string(&c - cases);
    putModel(name, m);
    KLGOB* gob = show(name.c_str(), name.c_str());
    ASSERT_NE(gob->model, nullptr);
    VectorSet(&viewer->position, 1, 2, 3);
    // Only y differs, so the distance between viewer and object is exactly c.distance.
    VectorSet(&gob->position, 1, 2 + c.distance, 3);
    klGobDistanceFade(viewer, gob);
    EXPECT_NEAR(gob->model->transparency, c.value, 1e-5f) << c.radius << " at " << c.distance;
  }
}

TEST_F(ModelTest, SlotWorldTransformsOfAHierarchy) {
  putModel("robot", mwTwoSlot());
  KLGOB* gob = show("r", "robot");
  klGobGMBuild(gob);
  klSlotInstance* base = klGobGMGetSlot(gob, 0);
  klSlotInstance* arm = klGobGMGetSlot(gob, 1);
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(klGobGMGetSlot(gob, 2), nullptr);
  EXPECT_EQ(klGobGMGetSlotIndex(gob, arm), 1);
  // A pointer outside the slot array gives -1.
  EXPECT_EQ(klGobGMGetSlotIndex(gob, base + 5), -1);
  const float quarter = (float)M_PI / 2;
  gob->position = {10, 0, 0};
  gob->orientation = aboutZ(quarter);
  base->position = {0, 0, 1};
  arm->position = {0, 2, 0};
  arm->rotation = aboutZ(quarter);

  fvector p, y;
  quaternion q;
  // arm (0, 2, 0) -> under base (0, 2, 1) -> turned a quarter (-2, 0, 1) -> moved (8, 0, 1).
  klGobGMGetSlotWorld(gob, 1, &p, &q);
  expectNear(p, 8, 0, 1);
  expectNear(*QuatYDir(&y, &q), 0, -1, 0);  // two quarter turns
  klGobGMGetSlotWorld(gob, 0, &p, &q);
  expectNear(p, 10, 0, 1);
  // The base has no rotation of its own, so only the object's quarter turn moves +y to -x.
  expectNear(*QuatYDir(&y, &q), -1, 0, 0);
  klGobGMGetSlotWorld(gob, -1, &p, &q);
  // Slot -1 is the object itself.
  expectNear(p, 10, 0, 0);

  // Override rotations: replace, then multiply.
  arm->overrideRotation = aboutZ(-quarter);
  // Mode 2 replaces the arm's rotation: the object's quarter turn plus the override's minus
  // quarter leaves +y.
  arm->flags = (uint16_t)((arm->flags & ~KL_SLOT_OVERRIDE) | 2);
  klGobGMGetSlotWorld(gob, 1, &p, &q);
  expectNear(*QuatYDir(&y, &q), 0, 1, 0);
  // Mode 1 multiplies: quarter, quarter and minus quarter make one quarter turn, so +y goes to -x.
  arm->flags = (uint16_t)((arm->flags & ~KL_SLOT_OVERRIDE) | 1);
  klGobGMGetSlotWorld(gob, 1, &p, &q);
  expectNear(*QuatYDir(&y, &q), -1, 0, 0);

  // The previous transforms, without overrides.
  gob->prevPosition = {0, 0, 0};
  QuatIdentity(&gob->prevOrientation);
  base->prevPosition = {0, 0, 0};
  QuatIdentity(&base->prevRotation);
  arm->prevPosition = {1, 0, 0};
  arm->prevRotation = aboutZ(quarter);
  // The previous transforms ignore the mode-1 override still set on the arm. The result is the
  // arm's own prev pose under an identity base and object.
  klGobGMGetSlotWorldPrev(gob, 1, &p, &q);
  expectNear(p, 1, 0, 0);
  expectNear(*QuatYDir(&y, &q), -1, 0, 0);
  klGobGMGetSlotWorldPrev(gob, -1, &p, &q);
  expectNear(p, 0, 0, 0);
}

TEST_F(ModelTest, WorldModelSlotsStandInWorldSpace) {
  putModel("level", mwWorld());
  KLGOB* gob = show("level", "level");
  EXPECT_EQ(klGobGMIsWorldModel(gob), 0);  // the flag query loads nothing
  EXPECT_EQ(gob->model->model->state, ZT_RES_NOT_LOADED);
  gob->position = {100, 0, 0};
  fvector p, y;
  quaternion q;
  // The object's x of 100 has no effect: a world model's slots are already in world space.
  klGobGMGetSlotWorld(gob, 1, &p, &q);
  expectNear(p, 0, 10, 2.5f);
  expectNear(*QuatYDir(&y, &q), 0, 1, 0);
  // The transform query above loaded the model, so the flag now reads 1.
  EXPECT_EQ(klGobGMIsWorldModel(gob), 1);
  EXPECT_EQ(klGobIsWorldModel(gob), 1);
  EXPECT_EQ(gob->model->animCount, 0);
}

TEST_F(ModelTest, NamedSlotLookups) {
  mwModel m = mwTwoSlot();
  m.slots.push_back(m.slots[1]);
  m.slots[1].name = "gun";
  // Two slots differ only in case. The look-up ignores case, and both spellings return the later
  // index, 2.
  m.slots[2].name = "GUN";
  // A sixteen-letter name is stored and returned in full.
  m.slots[0].name = "abcdefghijklmnop";
  putModel("gunner", m);
  KLGOB* gob = show("g", "gunner");
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "gun"), 2);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "Gun"), 2);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "ABCDEFGHIJKLMNOP"), 0);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, "gunx"), -1);
  EXPECT_EQ(klGobGMGetSltIndexByName(gob, nullptr), -1);
  EXPECT_STREQ(klGobGMGetSltNameByIndex(gob, 0), "abcdefghijklmnop");
  EXPECT_STREQ(klGobGMGetSltNameByIndex(gob, 1), "gun");
  // With three slots, index 3 is out of range.
  EXPECT_EQ(klGobGMGetSltNameByIndex(gob, 3), nullptr);
  EXPECT_EQ(klGobGMGetSltNameByIndex(gob, -1), nullptr);
}

// Transparency and visibility switches reach down the subtree and skip objects that have no model.
// Per-slot switches build the instance and ignore out-of-range slots.
TEST_F(ModelTest, SwitchesOnTheInstanceTheSlotsAndTheSubtree) {
  putModel("robot", mwTwoSlot());
  KLGOB* gob = show("r", "robot");
  KLGOB* child = make("c", gob);
  // The child gets its own instance of the same model, so the subtree walk has two instances to
  // change.
  child->model = klGobGMCreate("robot");
  KLGOB* bare = make("b", child);  // no model: passed over
  klGobGMSetTransparency(gob, 0.25f);
  EXPECT_FLOAT_EQ(gob->model->transparency, 0.25f);
  EXPECT_FLOAT_EQ(child->model->transparency, 0.25f);
  klGobGMSetVisible(gob, 2);  // bit 0 clear
  EXPECT_EQ(child->model->flags & KL_INST_VISIBLE, 0);
  // Calling this on an object without a model does nothing.
  klGobGMSetVisible(bare, 1);
  klGobGMSetVisible(gob, 1);
  EXPECT_EQ(gob->model->flags & KL_INST_VISIBLE, KL_INST_VISIBLE);
  klGobGMCastShadows(gob, 0);
  EXPECT_EQ(gob->model->flags & KL_INST_CASTS_SHADOWS, 0);
  // Any nonzero argument sets the flag.
  klGobGMCastShadows(gob, 3);
  EXPECT_EQ(gob->model->flags & KL_INST_CASTS_SHADOWS, KL_INST_CASTS_SHADOWS);

  EXPECT_EQ(klGobGMIsSolid(gob, 1), 1);  // builds
  klGobGMSetSolid(gob, 1, 0);
  EXPECT_EQ(klGobGMIsSolid(gob, 1), 0);
  klGobGMSetSltVisible(gob, 1, 1);
  EXPECT_TRUE(klGobGMGetSlot(gob, 1)->flags & KL_SLOT_VISIBLE);
  for (int slot : {-1, 2, 1000}) {  // ignored
    klGobGMSetSolid(gob, slot, 1);
    klGobGMSetSltVisible(gob, slot, 1);
    EXPECT_EQ(klGobGMIsSolid(gob, slot), 0);
  }
}

// An object attached to a slot is moved to that slot's world position, leaving its previous
// positions untouched. Objects in stasis are passed over, as are children of an object without a
// model.
TEST_F(ModelTest, SlotChildrenFollowTheirSlot) {
  putModel("robot", mwTwoSlot());
  KLGOB* gob = show("r", "robot");
  klGobGMBuild(gob);
  klGobGMGetSlot(gob, 1)->position = {0, 2, 0};
  gob->position = {5, 0, 0};
  KLGOB* carried = make("carried", nullptr);
  // Attached to slot 1, the arm.
  klGobAttach(scene, gob, carried, 1);
  KLGOB* grand = make("grand", nullptr);
  klGobAttach(scene, carried, grand, 0);  // the carrier has no model: stays
  carried->position = {1, 1, 1};
  grand->position = {7, 7, 7};
  klGobPlaceSlotChildren(scene, gob);
  // The arm's (0, 2, 0) moved by the object's (5, 0, 0).
  expectNear(carried->position, 5, 2, 0);
  // Only the current position is written; the previous and pre-move positions keep their old
  // values.
  expectNear(carried->prevPosition, 1, 1, 1);
  expectNear(carried->preMovePosition, 1, 1, 1);
  expectNear(grand->position, 7, 7, 7);

  carried->flags |= KLGOB_STASIS;
  gob->position = {6, 0, 0};
  klGobPlaceSlotChildren(scene, gob);
  // In stasis, the carried object stays put even though the carrier moved to x = 6.
  expectNear(carried->position, 5, 2, 0);

  // The scene places them after the object update each frame.
  carried->flags &= (uint16_t)~KLGOB_STASIS;
  frame();
  // After the frame, the carried object follows the carrier's new x of 6.
  expectNear(carried->position, 6, 2, 0);
}

// Both instances are loaded but in stasis, so only the scene's builder can build them. It builds
// one per update.
TEST_F(ModelTest, TheSceneBuildsOneLoadedInstanceAFrame) {
  putModel("robot", mwTwoSlot());
  KLGOB* a = show("a", "robot");
  KLGOB* b = show("b", "robot");
  a->flags |= KLGOB_STASIS;  // not updated, so only the builder builds them
  b->flags |= KLGOB_STASIS;
  ztDemandResource(a->model->model);
  pumpAll();
  ASSERT_EQ(a->model->model->state, ZT_RES_LOADED);
  // Loading alone builds neither instance.
  EXPECT_EQ(klGobGMIsBuilt(a) + klGobGMIsBuilt(b), 0);
  klSceneBuildLists(scene);
  klSceneUpdate(scene);
  // One update builds exactly one of the two.
  EXPECT_EQ(klGobGMIsBuilt(a) + klGobGMIsBuilt(b), 1);
  klSceneUpdate(scene);
  EXPECT_EQ(klGobGMIsBuilt(a) + klGobGMIsBuilt(b), 2);
  klGobDelete(a);
  klGobFlushDeleted(scene);  // frees the instance with its object
}

}  // namespace
