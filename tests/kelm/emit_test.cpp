// Particle emitters with a seeded 15-bit generator and fixed frame times:
// stream rate and carry, the 256 cap, bursts and stasis, life -1, bounces
// on a tree's floor, ring growth against a queue model, trails, the sprite,
// local space and the animation keys.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "kelm/klemit.h"
#include "kelm/klgui.h"
#include "physfix.h"

namespace {

class Emit : public PhysTest {
 protected:
  void SetUp() override {
    PhysTest::SetUp();
    ztSeedRand15(1);
  }
  KLGOB* emitter(uint32_t type, float rate, int capacity = 32) {
    KLGOB* gob = make("emitter");
    gob->emitter = klGobEmitterCreate(capacity);
    gob->emitter->updateType = type;
    gob->emitter->rate = rate;
    return gob;
  }
  void update(KLGOB* gob, int frames = 1) {
    for (int i = 0; i < frames; i++) klGobEmitterUpdate(scene, gob);
  }
  // Positions x of the live particles from the tail to the head.
  static std::vector<float> ringX(const klEmitter* e) {
    std::vector<float> xs;
    for (int i = e->tail; i != e->head; i = i >= e->capacity ? 0 : i + 1) xs.push_back(e->particles[i].position.x);
    return xs;
  }
};

TEST_F(Emit, StreamCarriesTheFractionAndNeverPassesTheCap) {
  ztSetDeltaT(1.0f / 60);
  KLGOB* gob = emitter(KL_EMIT_STREAM, 30);
  std::vector<int> live;
  for (int f = 0; f < 6; f++) {
    update(gob);
    live.push_back(gob->emitter->liveCount);
  }
  EXPECT_EQ(live, (std::vector<int>{0, 1, 1, 2, 2, 3}));

  KLGOB* flood = emitter(KL_EMIT_STREAM, 1e6f);
  flood->emitter->life = 100;
  for (int f = 0; f < 5; f++) {
    update(flood);
    EXPECT_LE(flood->emitter->liveCount, KL_EMIT_MAX_LIVE);
  }
  EXPECT_EQ(flood->emitter->liveCount, KL_EMIT_MAX_LIVE);
  EXPECT_EQ(flood->emitter->capacity, 256);  // 32 doubled three times
}

TEST_F(Emit, BurstDiesOutAndTheObjectEntersStasis) {
  ztSetDeltaT(0.125f);
  KLGOB* gob = emitter(KL_EMIT_BURST, 20);
  gob->emitter->life = 0.5f;
  klGobUpdate(scene, gob);
  EXPECT_EQ(gob->emitter->liveCount, 20);
  EXPECT_EQ(gob->emitter->rate, 0);
  int frames = 1;
  while (gob->emitter->liveCount > 0 && frames < 100) {
    klGobUpdate(scene, gob);
    frames++;
  }
  EXPECT_EQ(frames, 6);  // ages 0.125 .. 0.625: dropped past 0.5
  EXPECT_FALSE(gob->flags & KLGOB_STASIS);
  klGobUpdate(scene, gob);
  EXPECT_TRUE(gob->flags & KLGOB_STASIS);
}

TEST_F(Emit, LifeMinusOne) {
  ztSetDeltaT(0.125f);
  KLGOB* stream = emitter(KL_EMIT_STREAM, 8);  // one a frame
  klEmitter* e = stream->emitter;
  e->life = -1;
  e->startSize = 2;
  Vector4Set(&e->startColour, 0.25f, 0.5f, 0.75f, 1);
  Vector4Set(&e->endColour, 0, 0, 0, 0);
  update(stream);
  EXPECT_EQ(e->endSize, 2);
  EXPECT_EQ(e->endColour.g, 0.5f);
  EXPECT_EQ(e->liveCount, 1);
  update(stream);  // the first one goes, the next one comes
  EXPECT_EQ(e->liveCount, 1);
  EXPECT_EQ(e->particles[e->tail].age, 0);

  KLGOB* burst = emitter(KL_EMIT_BURST, 5);
  burst->emitter->life = -1;
  for (int f = 0; f < 50; f++) klGobUpdate(scene, burst);
  EXPECT_EQ(burst->emitter->liveCount, 5);
  EXPECT_FALSE(burst->flags & KLGOB_STASIS);
}

TEST_F(Emit, BounceZeroRestsOnTheFloorOfATree) {
  world("room", roomTree(boxRoom(10, 10, 10)));
  klSceneBuildLists(scene);
  ztSetDeltaT(0.05f);
  KLGOB* gob = emitter(KL_EMIT_BURST, 1);
  VectorSet(&gob->position, 1, 2, 3);
  gob->preMovePosition = gob->position;
  klEmitter* e = gob->emitter;
  e->life = -1;
  e->speed = 0;
  e->gravityShare = 1;
  e->collide = 1;
  e->bounce = 0;
  update(gob, 40);
  const klParticle& p = e->particles[e->tail];
  EXPECT_EQ(p.velocity.x, KL_PARTICLE_REST);
  EXPECT_NEAR(p.position.z, 0.001f, 1e-4f);
  EXPECT_NEAR(p.position.x, 1, 1e-4f);
  fvector at = p.position;
  update(gob, 5);  // at rest it stays
  EXPECT_TRUE(VectorEqual(&e->particles[e->tail].position, &at));

  // Bounce 1 keeps the speed: the particle comes back up.
  KLGOB* ball = emitter(KL_EMIT_BURST, 1);
  VectorSet(&ball->position, 0, 0, 3);
  ball->preMovePosition = ball->position;
  ball->emitter->life = -1;
  ball->emitter->speed = 0;
  ball->emitter->gravityShare = 1;
  ball->emitter->collide = 1;
  float lowest = 10;
  bool rose = false;
  for (int f = 0; f < 40; f++) {
    update(ball);
    const klParticle& q = ball->emitter->particles[ball->emitter->tail];
    lowest = fminf(lowest, q.position.z);
    rose = rose || (q.velocity.z > 0 && q.position.z > 0.5f);
  }
  EXPECT_GE(lowest, 0);
  EXPECT_TRUE(rose);
}

// Particles labelled by the frame they were born in (the object moves one
// along x a frame, particles stand still) against a queue that ages the
// same way; rates switch upwards while the ring is wrapped.
TEST_F(Emit, GrowthOfAWrappedRingKeepsItsOrder) {
  const struct {
    int capacity;
    int lifeFrames;
    std::vector<int> perFrame;  // rate x dt, one entry per frame
  } cases[] = {
      {4, 3, {1, 1, 1, 1, 1, 1, 3, 3, 3}},
      {8, 5, {2, 2, 2, 2, 2, 2, 2, 9, 1, 30}},
      {3, 2, {1, 1, 1, 1, 1, 5, 5, 40, 40, 90, 90, 90}},
      {32, 10, {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30}},
  };
  const float dt = 0.125f;
  ztSetDeltaT(dt);
  for (const auto& c : cases) {
    KLGOB* gob = emitter(KL_EMIT_STREAM, 0, c.capacity);
    klEmitter* e = gob->emitter;
    e->speed = 0;
    e->gravityShare = 0;
    e->life = dt * c.lifeFrames + dt / 2;
    std::deque<float> model;
    for (size_t f = 0; f < c.perFrame.size(); f++) {
      gob->position.x = (float)f;
      e->rate = (float)c.perFrame[f] / dt;
      update(gob);
      int n = c.perFrame[f];
      if ((int)model.size() + n > 256) n = 256 - (int)model.size();
      while (!model.empty() && (float)f - model.front() >= (float)c.lifeFrames + 1 && model.front() < (float)f) model.pop_front();
      for (int k = 0; k < n; k++) model.push_back((float)f);
      std::vector<float> expect(model.begin(), model.end());
      ASSERT_EQ(ringX(e), expect) << "capacity " << c.capacity << " frame " << f;
      ASSERT_EQ(e->liveCount, (int)model.size());
      ASSERT_LE(e->liveCount, e->capacity);
    }
    klGobDelete(gob);
    klGobFlushDeleted(scene);
  }
}

TEST_F(Emit, TrailsFollowBySpread) {
  ztSetDeltaT(0.125f);
  const struct {
    float spread;
    std::vector<float> frame1, frame2;
  } cases[] = {
      {0, {1, 1, 1, 1}, {1, 1, 1, 1}},
      {0.5f, {1, 0.5f, 0.25f, 0.125f}, {1, 0.75f, 0.5f, 0.3125f}},
  };
  for (const auto& c : cases) {
    KLGOB* gob = emitter(KL_EMIT_TRAIL, 4);
    gob->emitter->spread = c.spread;
    update(gob);  // placed on the object at 0
    EXPECT_EQ(ringX(gob->emitter), (std::vector<float>{0, 0, 0, 0}));
    gob->position.x = 1;
    update(gob);
    EXPECT_EQ(ringX(gob->emitter), c.frame1);
    update(gob);
    EXPECT_EQ(ringX(gob->emitter), c.frame2);
    EXPECT_EQ(gob->emitter->liveCount, 4);
    EXPECT_EQ(gob->emitter->carry, 4);
  }
  // Cells spread over the range along the trail: floor(3.00001 i / 4 + 2.1).
  KLGOB* cells = emitter(KL_EMIT_TRAIL, 4);
  cells->emitter->firstCell = 2;
  cells->emitter->lastCell = 5;
  update(cells);
  std::vector<float> got;
  for (int i = 0; i < 4; i++) got.push_back(cells->emitter->particles[i].cell);
  EXPECT_EQ(got, (std::vector<float>{2, 2, 3, 4}));

  // The count and head stay inside the array and inside 256.
  const struct {
    int capacity;
    float rate;
    int count, capacityAfter;
  } caps[] = {{32, 100, 100, 128}, {32, 300, 32, 32}, {3200, 300, 256, 3200}, {32, 2.99995f, 3, 32}};
  for (const auto& k : caps) {
    KLGOB* t = emitter(KL_EMIT_TRAIL, k.rate, k.capacity);
    update(t);
    EXPECT_EQ(t->emitter->liveCount, k.count) << k.rate;
    EXPECT_LE(t->emitter->head, k.count) << k.rate;
    EXPECT_EQ(t->emitter->capacity, k.capacityAfter) << k.rate;
  }
}

TEST_F(Emit, SpriteCellsAndEnd) {
  ztSetDeltaT(0.125f);
  KLGOB* gob = emitter(KL_EMIT_SPRITE, 1);
  klEmitter* e = gob->emitter;
  e->life = 1;
  e->firstCell = 2;
  e->lastCell = 5;
  e->cellRate = 8;  // one cell a frame
  std::vector<float> cells;
  for (int f = 0; f < 7; f++) {
    update(gob);
    cells.push_back(e->spread);
  }
  EXPECT_EQ(cells, (std::vector<float>{2, 3, 4, 5, 6, 3, 4}));  // 7 wraps to 7 - 6 + 2
  EXPECT_EQ(e->particles, nullptr);
  EXPECT_EQ(e->capacity, 0);
  EXPECT_EQ(e->liveCount, 1);
  update(gob, 3);  // age 1.125 > 1
  EXPECT_EQ(e->liveCount, 0);
  EXPECT_EQ(e->rate, 0);
  EXPECT_EQ(e->active, 0);

  // A frozen sprite keeps its cell and age; rate 0 turns it off.
  e->rate = 1;
  update(gob, 2);
  float cell = e->spread, age = e->carry;
  e->rate = -1;
  update(gob, 3);
  EXPECT_EQ(e->spread, cell);
  EXPECT_EQ(e->carry, age);
  e->rate = 0;
  update(gob);
  EXPECT_EQ(e->liveCount, 0);
  EXPECT_EQ(e->active, 0);

  // Another type by key brings an array of 32 back.
  klModValue v = {};
  v.f[0] = 0;
  klAnimEmitterKey(gob, 76, 3, &v);
  ASSERT_NE(e->particles, nullptr);
  EXPECT_EQ(e->capacity, 32);
  e->rate = 8;
  update(gob);
  EXPECT_EQ(e->liveCount, 1);
}

TEST_F(Emit, LocalSpaceKeepsParticlesInTheObjectsFrame) {
  ztSetDeltaT(0.125f);
  KLGOB* gob = emitter(KL_EMIT_STREAM, 8);
  VectorSet(&gob->position, 10, 0, 0);
  gob->preMovePosition = gob->position;
  QuatFromAxisAngle(&gob->orientation, &klAxisX, 3.14159265f / 2);
  klEmitter* e = gob->emitter;
  e->localSpace = 1;
  e->spread = 0;
  e->speed = 2;
  e->gravityShare = 0.5f;
  update(gob);
  const klParticle& p = e->particles[0];
  EXPECT_EQ(p.position.x, 0);  // at the origin of the object's space
  EXPECT_EQ(p.velocity.z, 2);  // along its own z, not rotated
  update(gob);
  // Gravity (0, 0, -30) x 0.5 x 0.125 seen from the object is along -y.
  EXPECT_NEAR(e->particles[0].velocity.y, -1.875f, 1e-5f);
  EXPECT_NEAR(e->particles[0].velocity.z, 2, 1e-5f);
  EXPECT_NEAR(e->particles[0].position.z, 0.25f, 1e-5f);
  // In world space the same spawn is at the object, its velocity turned.
  KLGOB* world = emitter(KL_EMIT_STREAM, 8);
  world->position = gob->position;
  world->preMovePosition = gob->position;
  world->orientation = gob->orientation;
  world->emitter->spread = 0;
  update(world);
  EXPECT_EQ(world->emitter->particles[0].position.x, 10);
  EXPECT_NEAR(world->emitter->particles[0].velocity.y, -1, 1e-5f);
}

TEST_F(Emit, AnimationKeys) {
  KLGOB* parent = model("parent", "boxes", boxModel(1, {0, 0, 5}));
  KLGOB* child = make("child", parent);
  klGobAttach(scene, parent, child, 0);
  child->emitter = klGobEmitterCreate(32);
  klEmitter* e = child->emitter;
  klModValue v = {};
  auto key = [&](int property, float value, int kind = 3) {
    v.f[0] = value;
    klAnimEmitterKey(child, property, kind, &v);
  };
  child->flags |= KLGOB_STASIS;
  key(64, 0);  // no rate: stays
  EXPECT_TRUE(child->flags & KLGOB_STASIS);
  key(64, 5);
  EXPECT_FALSE(child->flags & KLGOB_STASIS);
  EXPECT_EQ(e->rate, 5);
  fvector at;
  quaternion q;
  klGobGMGetSlotWorld(parent, 0, &at, &q);
  EXPECT_TRUE(VectorEqual(&child->position, &at));

  key(72, 4);
  key(73, 0);  // at least one row
  EXPECT_EQ(e->grid->columns, 4);
  EXPECT_FLOAT_EQ(e->grid->invColumns, 0.2501f);
  EXPECT_EQ(e->grid->rows, 1);
  const struct {
    float value;
    uint32_t style;
  } styles[] = {{1, 5}, {2, 3}, {3, 4}, {4, 7}, {5, 8}, {9, 8}, {0, 0}};
  for (const auto& s : styles) {
    key(83, s.value);
    EXPECT_EQ(e->drawStyle, s.style) << s.value;
  }
  key(76, 3);
  EXPECT_EQ(e->drawStyle, 2u);
  key(83, 1);  // the sprite's style stays
  EXPECT_EQ(e->drawStyle, 2u);
  key(70, 0.25f);
  key(71, 0.75f);
  EXPECT_EQ(e->startColour.a, 0.25f);
  EXPECT_EQ(e->endColour.a, 0.75f);
  // A colour of four words; the last field takes one word of a long key.
  v.f[0] = 0.1f, v.f[1] = 0.2f, v.f[2] = 0.3f, v.f[3] = 0.4f;
  klAnimEmitterKey(child, 62, 1, &v);
  EXPECT_EQ(e->startColour.b, 0.3f);
  EXPECT_EQ(e->startColour.a, 0.4f);
  float transparency = e->transparency;
  klAnimEmitterKey(child, 82, 1, &v);  // spawn y, then the start colour's r, g, b
  EXPECT_EQ(e->spawnY, 0.1f);
  EXPECT_EQ(e->startColour.r, 0.2f);
  klAnimEmitterKey(child, 77, 1, &v);  // cell rate and the three switches after it
  EXPECT_EQ(e->transparency, transparency);
  klAnimEmitterKey(child, 86, 1, &v);
  EXPECT_EQ(e->bounce, 0.1f);
  // Long keys never reach the ring's bookkeeping.
  const int capacity = e->capacity, liveCount = e->liveCount, head = e->head, tail = e->tail;
  const uint32_t active = e->active;
  v.i[1] = v.i[2] = v.i[3] = 0x7f7fffff;
  klAnimEmitterKey(child, 65, 1, &v);
  klAnimEmitterKey(child, 60, 1, &v);
  klAnimEmitterKey(child, 80, 1, &v);
  EXPECT_EQ(e->life, 0.1f);
  EXPECT_EQ(e->speedVariance, 0.1f);
  EXPECT_EQ(e->endSize, v.f[1]);
  EXPECT_EQ(e->capacity, capacity);
  EXPECT_EQ(e->liveCount, liveCount);
  EXPECT_EQ(e->active, active);
  EXPECT_EQ(e->head, head);
  EXPECT_EQ(e->tail, tail);
  key(74, 7.9f);
  key(75, -2.5f);
  EXPECT_EQ(e->firstCell, 7);
  EXPECT_EQ(e->lastCell, -2);
}

TEST_F(Emit, CellsWrapIntoTheGrid) {
  const struct {
    float f;
    int column, row;
  } cases[] = {{5.7f, 1, 1}, {0, 0, 0}, {15.9f, 3, 3}, {16, 0, 0}, {-1, 3, 0}, {-5, 3, 3}, {NAN, 0, 0}, {1e30f, 0, 0}};
  for (const auto& c : cases) {
    int column, row;
    klEmitterCell(c.f, 4, 4, &column, &row);
    EXPECT_EQ(column, c.column) << c.f;
    EXPECT_EQ(row, c.row) << c.f;
  }
}

TEST_F(Emit, CreationDefaults) {
  klEmitter* e = klGobEmitterCreate(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->capacity, 1);
  EXPECT_EQ(e->life, 5.0f);
  EXPECT_EQ(e->gravityShare, 0.01f);
  EXPECT_EQ(e->spread, 0.02f);
  EXPECT_EQ(e->speed, 1.0f);
  EXPECT_EQ(e->startSize, 0.5f);
  EXPECT_EQ(e->bounce, 1.0f);
  EXPECT_EQ(e->active, 1u);
  EXPECT_EQ(e->visible, 1u);
  EXPECT_EQ(e->grid->columns, 1);
  EXPECT_EQ(e->grid->texture, nullptr);
  static_assert(sizeof(klParticle) == 32, "a particle is 32 bytes");
  KLGOB* gob = make("g");
  gob->emitter = e;
  e->rate = 100;
  ztSetDeltaT(0.125f);
  update(gob);  // a ring of 1 grows
  EXPECT_EQ(e->liveCount, 12);
  EXPECT_EQ(e->capacity, 16);
  klGobEmitterFree(gob);
  EXPECT_EQ(gob->emitter, nullptr);
}

}  // namespace
