// Blowers: the force of each shape on objects in and out of the field, the
// switches and the length, and the class data in a save.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "drel/kinds/drelblower.h"
#include "drel/drelmode.h"
#include "gamerig.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"

namespace {

class Blower : public GameRig {
 protected:
  // An object with a record and physics at p, moving at v.
  KLGOB* body(fvector p, fvector v = {0, 0, 0}) {
    // make with no name and type 7777 gives an object with a record; the physics block is made
    // here, so carriedVelocity is the only motion the blower sees.
    KLGOB* g = make(nullptr, 7777);
    g->position = p;
    g->physics = klGobPhysicsCreate();
    // The speed cases of ForceByShape vary this velocity: a stream of strength 6 gives 6 minus the
    // speed along its axis, so 3 gives 3, -6 is capped at 6, and 6 gives 0.
    g->physics->carriedVelocity = v;
    return g;
  }
  static fvector force(KLGOB* blower, KLGOB* gob) {
    // Starting at 99 means a call that left f untouched would fail every zero case, so those cases
    // prove the function writes zeros.
    fvector f = {99, 99, 99};
    drelBlowerForceField(blower, gob, &f);
    return f;
  }
};

// Copying v into v_ evaluates the argument once; force() sets lift as a side effect, so three
// evaluations would repeat it. The do-while makes the macro one statement.
#define EXPECT_VEC(v, X, Y, Z)     \
  do {                             \
    fvector v_ = (v);              \
    EXPECT_NEAR(v_.x, (X), 1e-4f); \
    EXPECT_NEAR(v_.y, (Y), 1e-4f); \
    EXPECT_NEAR(v_.z, (Z), 1e-4f); \
  } while (0)

TEST_F(Blower, FactoryTypesTakeTheirShapeFromTheParameters) {
  // The four parameters map by type: 500 takes radius, length, strength and flags; 501 takes
  // radius, strength and flags with length 0, so p[3] = 7 is unused; floats become whole flags, so
  // 1.9 gives 1 and 3.2 gives 3.
  struct Case {
    int type;
    float p[4];
    drelBlowerData want;
  } cases[] = {
      {500, {2, 10, 5, 1.9f}, {1, DREL_BLOWER_STREAM, 2, 10, 5, 1}},
      {501, {3, -4, 3.2f, 7}, {1, DREL_BLOWER_SPHERE, 3, 0, -4, 3}},
      {502, {40, 80, -30, 1}, {1, DREL_BLOWER_PUSHOUT, 40, 80, -30, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    KLGOB* g = make("fan", c.type, nullptr, c.p[0], c.p[1], c.p[2], c.p[3]);
    EXPECT_EQ(drelGobClassId(g), GOBCLASS_BLOWER);
    // Each of the three factory types marks its object as a force field.
    EXPECT_TRUE(g->flags & KLGOB_FORCEFIELD);
    const drelBlowerData* b = drelBlowerDataOf(g);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->enabled, c.want.enabled);
    EXPECT_EQ(b->shape, c.want.shape);
    EXPECT_EQ(b->radius, c.want.radius);
    EXPECT_EQ(b->length, c.want.length);
    EXPECT_EQ(b->strength, c.want.strength);
    EXPECT_EQ(b->flags, c.want.flags);
    EXPECT_EQ(drelBlowerIsEnabled(g), 1);
  }
}

TEST_F(Blower, ForceByShape) {
  // Every blower stands at (0, 0, 10) with its Z axis turned onto world +Y.
  quaternion facing;
  fvector x = {1, 0, 0};
  // Turning -pi/2 about X puts the blower's Z axis on world +Y, so a point (0, y, 10) lies y along
  // the axis, and (0, 5, 12.01) is 2.01 off it, beyond radius 2.
  QuatFromAxisAngle(&facing, &x, -(float)M_PI / 2);
  struct Case {
    const char* what;
    int type;
    float p[4];
    fvector at, velocity;
    fvector want;
  } cases[] = {
      {"on the start plane", 500, {2, 10, 6, 1}, {0, 0, 10}, {}, {0, 6, 0}},
      {"just behind it", 500, {2, 10, 6, 1}, {0, -0.01f, 10}, {}, {0, 0, 0}},
      {"at the far end", 500, {2, 10, 6, 1}, {1, 10, 10}, {}, {0, 6, 0}},
      {"past the far end", 500, {2, 10, 6, 1}, {0, 10.01f, 10}, {}, {0, 0, 0}},
      {"off the axis beyond the radius", 500, {2, 10, 6, 1}, {0, 5, 12.01f}, {}, {0, 0, 0}},
      {"half the stream's speed already", 500, {2, 10, 6, 1}, {0, 5, 10}, {0, 3, 0}, {0, 3, 0}},
      {"crossing: capped at the strength", 500, {2, 10, 6, 1}, {0, 5, 10}, {0, -6, 0}, {0, 6, 0}},
      {"at the stream's speed", 500, {2, 10, 6, 1}, {0, 5, 10}, {0, 6, 0}, {0, 0, 0}},
      {"a pulling stream", 500, {2, 10, -6, 1}, {0, 5, 10}, {0, 2, 0}, {0, -6, 0}},
      {"without bit 0 nothing but Kurt under his chute", 500, {2, 10, 6, 0}, {0, 5, 10}, {}, {0, 0, 0}},
      {"sphere pushes away from its centre", 501, {5, 4, 1}, {0, 0, 13}, {}, {0, 0, 4}},
      {"sphere outside its radius", 501, {5, 4, 1}, {0, 0, 15.01f}, {}, {0, 0, 0}},
      {"sphere suction ignores its very centre", 501, {5, -4, 1}, {0, 0.01f, 10}, {}, {0, 0, 0}},
      {"sphere suction pulls", 501, {5, -4, 1}, {3, 0, 10}, {}, {-4, 0, 0}},
      {"sphere pushing from its exact centre: no direction", 501, {5, 4, 1}, {0, 0, 10}, {}, {0, 0, 0}},
      {"push out of the axis", 502, {5, 8, 3, 1}, {0, 4, 12}, {}, {0, 0, 3}},
      {"push out on the axis: no direction", 502, {5, 8, 3, 1}, {0, 4, 10}, {}, {0, 0, 0}},
      {"push out behind its span", 502, {5, 8, 3, 1}, {0, -1, 12}, {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sphere cases: radius 5 and strength 4, so (0, 0, 13), 3 above the centre, is pushed +Z by 4
    // and (3, 0, 10) under -4 is pulled by -4 along X. Push-out cases push 3 away from the axis
    // within its length of 8.
    KLGOB* fan = make(nullptr, c.type, nullptr, c.p[0], c.p[1], c.p[2], c.p[3]);
    fan->position = {0, 0, 10};
    fan->orientation = facing;
    KLGOB* g = body(c.at, c.velocity);
    EXPECT_VEC(force(fan, g), c.want.x, c.want.y, c.want.z);
    // Lift takes only the upward part of the force: want.z when positive, else 0.
    EXPECT_NEAR(g->physics->lift.z, c.want.z > 0 ? c.want.z : 0, 1e-4f);
    klGobDelete(fan);
    klGobDelete(g);
    // The frame lets the deletions of this case take effect before the next one.
    frame();
  }
}

TEST_F(Blower, RigidBodiesGetTheFullStrengthAndThePlayerNoForceOfItsOwn) {
  // Not rotated, this stream runs along world Z, so both bodies at (0, 0, 5) sit inside it.
  KLGOB* fan = make(nullptr, 500, nullptr, 2, 10, 6, 1);
  KLGOB* rigid = body({0, 0, 5}, {0, 0, 6});
  rigid->rigidBody = klGobRigidBodyCreate();
  // The rigid body already moves at 6 along the axis yet still gets the full 6, where a plain
  // object would get 6 - 6 = 0.
  EXPECT_VEC(force(fan, rigid), 0, 0, 6);
  // With bit 0 the player is one more object; without it the player gets
  // his fixed push only under his chute, which no Kurt of this build opens.
  KLGOB* player = body({0, 0, 5}, {0, 0, 2});
  drelScene.playerObject = klGobGetHandle(player);
  // As the player with flags bit 0 he is treated like any object: 6 - 2 = 4.
  EXPECT_VEC(force(fan, player), 0, 0, 4);
  drelBlowerSetShape(fan, DREL_BLOWER_STREAM, 2, 10, 6, 0);
  EXPECT_VEC(force(fan, player), 0, 0, 0);
  // Without bit 0 nothing is added to his acceleration either.
  EXPECT_VEC(player->physics->acceleration, 0, 0, 0);
}

TEST_F(Blower, SwitchesLengthAndWhatIsLeftAlone) {
  KLGOB* fan = make(nullptr, 500, nullptr, 2, 10, 6, 1);
  KLGOB* g = body({0, 0, 12});
  // g at z 12 lies beyond the length of 10; after the length becomes 12 it lies on the far end,
  // which still counts as inside.
  EXPECT_VEC(force(fan, g), 0, 0, 0);
  drelBlowerSetLength(fan, 12);
  EXPECT_VEC(force(fan, g), 0, 0, 6);
  drelBlowerDisable(fan);
  EXPECT_EQ(drelBlowerIsEnabled(fan), 0);
  EXPECT_VEC(force(fan, g), 0, 0, 0);
  drelBlowerEnable(fan);
  EXPECT_EQ(drelBlowerIsEnabled(fan), 1);
  // An object set to resist blowers gets zero from an enabled blower.
  drelGobSetResistBlower(g, 1);
  EXPECT_VEC(force(fan, g), 0, 0, 0);

  KLGOB* bare = klGobCreate("bare");   // no record
  klGobAttach(scene, nullptr, bare, -1);
  bare->physics = klGobPhysicsCreate();
  EXPECT_VEC(force(fan, bare), 0, 0, 0);
  // Not a blower: the calls change nothing and the force stays zero.
  KLGOB* other = make(nullptr, 7777);
  drelBlowerEnable(other);
  drelBlowerSetLength(other, 3);
  EXPECT_EQ(drelBlowerIsEnabled(other), 0);
  EXPECT_EQ(drelBlowerDataOf(other), nullptr);
  // The blower calls on a non-blower allocate no class data.
  EXPECT_EQ(other->record->classData, nullptr);
  EXPECT_VEC(force(other, g), 0, 0, 0);
  EXPECT_EQ(drelBlowerIsEnabled(nullptr), 0);
}

TEST_F(Blower, SavesItsSixFieldsAndLoadsThemBack) {
  // Type 501 with 3.5, -2, 1 makes a sphere of radius 3.5, strength -2, flags 1 and length 0;
  // disabling it before the save checks that enabled round-trips as 0.
  KLGOB* fan = make(nullptr, 501, nullptr, 3.5f, -2, 1);
  drelBlowerDisable(fan);
  const drelGobClass& ops = *drelGobClassAt(GOBCLASS_BLOWER);
  std::vector<uint8_t> saved = memoryWrite([&](klSaveStream* s) { ops.saveState(fan, s); });
  // Six fields make exactly DREL_BLOWER_SAVE_SIZE bytes.
  ASSERT_EQ(saved.size(), (size_t)DREL_BLOWER_SAVE_SIZE);

  KLGOB* back = make(nullptr, 7777);
  // Setting the class first gives loadState a blower record to fill.
  drelGobSetClass(back, GOBCLASS_BLOWER);
  klSaveStream* in = klSaveOpenMemory(saved.data(), saved.size());
  ops.loadState(back, in);
  EXPECT_FALSE(klSaveFailed(in));
  klSaveClose(in);
  const drelBlowerData* b = drelBlowerDataOf(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->enabled, 0);
  EXPECT_EQ(b->shape, DREL_BLOWER_SPHERE);
  EXPECT_EQ(b->radius, 3.5f);
  EXPECT_EQ(b->length, 0);
  EXPECT_EQ(b->strength, -2);
  EXPECT_EQ(b->flags, 1);

  // A short stream leaves zeros where it ends: no force from such a blower.
  KLGOB* cut = make(nullptr, 7777);
  drelGobSetClass(cut, GOBCLASS_BLOWER);
  in = klSaveOpenMemory(saved.data(), 10);
  ops.loadState(cut, in);
  EXPECT_TRUE(klSaveFailed(in));
  klSaveClose(in);
  ASSERT_NE(drelBlowerDataOf(cut), nullptr);
  EXPECT_EQ(drelBlowerDataOf(cut)->strength, 0);
}

}  // namespace
