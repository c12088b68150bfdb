// Animation: play flags, cross-fades, the priority order of the step, the
// sampled and event tracks on written model files, the child objects and
// sounds that keys bind, and the quiet rest pose.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "glmconv.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/kllight.h"
#include "modelfix.h"
#include "soundrec.h"
#include "zent/ztmem.h"

namespace {

// Builds a key at the given time with up to four float values and no name; values not given stay
// 0.
mwKey key(float time, float a, float b = 0, float c = 0, float d = 0) { return {time, {a, b, c, d}, ""}; }
mwKey nameKey(float time, const char* name) { return {time, {0, 0, 0, 0}, name}; }
// Stores the int's bit pattern in value[0] with memcpy rather than converting it, so tracks that
// read ints (event, flag and play tracks below) get the exact integer back; this needs float and
// int to both be four bytes.
mwKey intKey(float time, int v) {
  mwKey k{time, {0, 0, 0, 0}, ""};
  memcpy(&k.value[0], &v, 4);
  return k;
}
// Builds a track; childTag picks the child object or sound that the keys bind (0 for the slot
// itself), and slot picks which slot a slot track drives.
mwTrack track(uint8_t property, uint8_t kind, std::vector<mwKey> keys, uint8_t tag = 0, int8_t slot = 0) {
  mwTrack t;
  t.property = property;
  t.kind = kind;
  t.childTag = tag;
  t.slot = slot;
  t.keys = std::move(keys);
  return t;
}
// Builds an animation record. rate is its playing speed, weightRate is how fast its weight fades
// per second, and style 1 plays once and style 2 ping-pongs, as the styles test shows.
mwAnim anim(int id, std::vector<mwTrack> tracks, float rate = 1, float weightRate = 1, uint32_t style = 0) {
  mwAnim a;
  a.id = id;
  a.rate = rate;
  a.weightRate = weightRate;
  a.style = style;
  a.tracks = std::move(tracks);
  return a;
}
// Record 0 is the rest pose: an animation without tracks unless a test
// gives one.
mwModel animated(std::vector<mwAnim> anims, bool emptyRest = true) {
  // Drops the cube's textures and unbinds slot 0's texture (-1), so the model has no texture to
  // load.
  mwModel m = mwCube();
  m.textures.clear();
  m.slots[0].texture = -1;
  // Putting the rest record first shifts every given animation up by one, so the animation with id
  // n sits at record n; the index and plainAnims checks below rely on this.
  if (emptyRest) anims.insert(anims.begin(), anim(0, {}));
  m.anims = std::move(anims);
  return m;
}

class Anim : public ModelTest {
 protected:
  // A fixed 1/8 s frame makes every update step a speed-1 animation by 0.125, which the expected
  // times, weights and event orders below are worked out from.
  void SetUp() override {
    ModelTest::SetUp();
    resetSounds();
    ztSetDeltaT(0.125f);
  }
  // take() after showing discards whatever the hook logged while loading, so later step() results
  // hold only that update's events.
  KLGOB* load(const char* gobName, const mwModel& m) {
    putModel("anim", m);
    KLGOB* gob = show(gobName, "anim");
    EXPECT_NE(klGobGMGetModel(gob), nullptr);
    take();
    return gob;
  }
  // The event hook's values of one update.
  std::vector<std::string> step(KLGOB* gob) {
    klGobGMUpdateAnims(gob);
    return take();
  }
  // Looks a state up by animation id, not by record index.
  klAnimState* state(KLGOB* gob, int id) { return klGobGMFindAnim(gob, id); }
};


TEST_F(Anim, SampledTracksAtChosenTimes) {
  float s = std::sqrt(0.5f);
  // Place keys at 0.25 and 0.75, a self value (values[2]) keyed at 0.5 and 1, and a turn from
  // identity to 90 degrees about z over the whole animation.
  KLGOB* gob = load("a", animated({anim(1, {track(1, 0, {key(0.25f, 1, 10), key(0.75f, 3, 30)}),
                                            track(13, 3, {key(0.5f, 0.2f), key(1, 0.6f)}),
                                            track(2, 1, {key(0, 1, 0, 0, 0), key(1, s, 0, 0, s)})})}));
  klModelData* md = klGobGMGetModel(gob);
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klSlotInstance* slot = klGobGMGetSlot(gob, 0);
  struct {
    float t, x, self;
  } cases[] = {{0.1f, 1, 0.2f}, {0.25f, 1, 0.2f}, {0.5f, 2, 0.2f}, {0.75f, 3, 0.4f}, {0.9f, 3, 0.52f}, {1, 3, 0.6f}};
  for (const auto& c : cases) {
    // Puts the state at time c.t; klAnimateTracks then samples at that time without advancing it.
    klAnimSetDelta(gob, 1, c.t);
    klAnimateTracks(gob, md, 1);
    EXPECT_NEAR(slot->position.x, c.x, 1e-5f) << c.t;
    EXPECT_NEAR(slot->position.y, 10 * c.x, 1e-4f) << c.t;
    EXPECT_NEAR(slot->values[2], c.self, 1e-5f) << c.t;
    glm::quat want = glm::slerp(glm::quat(1, 0, 0, 0), glm::quat(s, 0, 0, s), c.t);
    expectNear(slot->rotation, want, 1e-5f);
  }
}

TEST_F(Anim, EventKeysForwardsAcrossTheWrapAndAtAFramesEnd) {
  // Speed 2 at 1/8 s frames: a quarter of the animation a frame.
  KLGOB* gob = load("a", animated({anim(1, {track(23, 2, {intKey(0.125f, 1), intKey(0.5f, 5), intKey(0.875f, 9)})}, 2)}));
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  EXPECT_EQ(step(gob), Log({"animkey:a:1"}));
  EXPECT_EQ(step(gob), Log({"animkey:a:5"}));  // a key at the frame's end
  EXPECT_EQ(step(gob), Log({}));                // and not again from the next frame's start
  EXPECT_EQ(step(gob), Log({"animkey:a:9"}));
  // Reaching exactly 1 at a frame's end does not count as a loop; only going past it does.
  EXPECT_FALSE(klAnimJustLooped(gob, 1));
  // The loop hook comes before the keys that fire after the wrap.
  EXPECT_EQ(step(gob), Log({"animloop:a:1", "animkey:a:1"}));
  EXPECT_TRUE(klAnimJustLooped(gob, 1));
  EXPECT_FLOAT_EQ(state(gob, 1)->time, 0.25f);
  EXPECT_TRUE(klAnimIsPlaying(gob, 1));
}

TEST_F(Anim, EventKeysBackwardsInReverseOrder) {
  // At speed -2 each frame moves time down by 0.25: 1 to 0.75, 0.75 to 0.5, 0.5 to 0.25, 0.25 to
  // 0, then it wraps back to 0.75.
  KLGOB* gob = load("a", animated({anim(1, {track(23, 5, {intKey(0.125f, 1), intKey(0.75f, 7), intKey(0.875f, 9)})})}));
  klAnimSetSpeed(gob, 1, -2);
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  EXPECT_FLOAT_EQ(state(gob, 1)->time, 1);  // a negative speed starts at the end
  // Backwards, keys fire from the highest time down, and the key at 0.75 counts as this frame's
  // end, not the next frame's start.
  EXPECT_EQ(step(gob), Log({"animkey:a:9", "animkey:a:7"}));  // 0.75 is this frame's end
  EXPECT_EQ(step(gob), Log({}));
  EXPECT_EQ(step(gob), Log({}));
  EXPECT_EQ(step(gob), Log({"animkey:a:1"}));
  EXPECT_EQ(step(gob), Log({"animloop:a:1", "animkey:a:9", "animkey:a:7"}));
}

// Each key fires once a play, wherever the frames fall: at the play's
// first time, at a frame's end, at the end of a play once, and at 1/60 s
// frames that reach a key exactly; a state at rest fires nothing.
TEST_F(Anim, EachEventKeyFiresOnceAPlay) {
  struct Case {
    float dt, speed;
    std::vector<float> keys;
  } cases[] = {
      {1.0f / 60, 2, {0.5f}}, {0.125f, 2, {0.5f}}, {0.125f, 1, {0, 0.25f, 1}}, {0.1f, 3, {0.3f, 0.6f, 1}},
      {1.0f / 60, -2, {0.5f}}, {0.125f, -1, {0, 0.5f, 1}},
  };
  // Each case gets its own model name, so every case loads a fresh model with its own keys.
  int n = 0;
  for (const Case& c : cases) {
    std::vector<mwKey> keys;
    for (size_t i = 0; i < c.keys.size(); i++) keys.push_back(intKey(c.keys[i], (int)i + 1));
    const std::string model = "once" + std::to_string(n++);
    // Style 1 plays once, so after 200 frames the state must have stopped; even the slowest case
    // (speed 1 at 1/8 s) ends after 8 frames.
    putModel(model, animated({anim(1, {track(23, 2, keys)}, 1, 1, 1)}));
    KLGOB* gob = show("a", model.c_str());
    ASSERT_NE(klGobGMGetModel(gob), nullptr);
    take();
    // Set after the show so that loading runs at the fixture's frame length.
    ztSetDeltaT(c.dt);
    klAnimSetSpeed(gob, 1, c.speed);
    klAnimPlay(gob, 1, KL_ANIM_OVERLAY | KL_ANIM_SWITCH);
    std::map<std::string, int> fired;
    for (int f = 0; f < 200; f++)
      for (const std::string& e : step(gob)) fired[e]++;
    EXPECT_FALSE(klAnimIsPlaying(gob, 1));
    for (size_t i = 0; i < c.keys.size(); i++)
      EXPECT_EQ(fired["animkey:a:" + std::to_string(i + 1)], 1) << c.dt << " " << c.speed << " key " << c.keys[i];
    // Deleting and flushing lets the next case show a new object under the same name.
    klGobDelete(gob);
    klGobFlushDeleted(scene);
  }
  // Puts back the fixture's frame length for later tests in this object.
  ztSetDeltaT(0.125f);
}

TEST_F(Anim, OnceAndPingPongStyles) {
  // Rate 4 at 1/8 s frames moves half the animation per update, so three updates run past the end:
  // the once style stops at 1, and the ping-pong style turns its speed negative.
  KLGOB* gob = load("a", animated({anim(1, {}, 4, 1, 1), anim(2, {}, 4, 1, 2)}));
  klAnimPlay(gob, 1, KL_ANIM_OVERLAY | KL_ANIM_SWITCH);
  klAnimPlay(gob, 2, KL_ANIM_OVERLAY | KL_ANIM_SWITCH);
  for (int i = 0; i < 3; i++) klGobGMUpdateAnims(gob);
  EXPECT_FALSE(klAnimIsPlaying(gob, 1));
  EXPECT_FLOAT_EQ(state(gob, 1)->time, 1);
  EXPECT_TRUE(klAnimIsPlaying(gob, 2));
  EXPECT_FLOAT_EQ(state(gob, 2)->speed, -4);
  EXPECT_FLOAT_EQ(state(gob, 2)->time, 1);
  EXPECT_EQ(take(), Log({"animloop:a:1", "animloop:a:2"}));
}

TEST_F(Anim, PlayFlags) {
  KLGOB* gob = load("a", animated({anim(1, {}), anim(2, {}), anim(3, {})}));
  klModelInstance* in = gob->model;
  klAnimState *a = state(gob, 1), *b = state(gob, 2), *c = state(gob, 3);
  // Flags 0 makes the animation current at priority 1, and it fades in from weight 0.
  klAnimPlay(gob, 1, 0);
  EXPECT_EQ(in->current, a);
  EXPECT_EQ(a->playing, 1u);
  EXPECT_EQ(a->priority, 1);
  EXPECT_EQ(a->weight, 0);
  // prevTime is set along with time so the moved time is treated as where the state already
  // stands.
  a->time = a->prevTime = 0.5f;
  klAnimPlay(gob, 1, 0);  // already current: not restarted
  EXPECT_EQ(a->time, 0.5f);
  klAnimPlay(gob, 1, KL_ANIM_RESTART);
  EXPECT_EQ(a->time, 0);
  a->weight = 0.75f;
  a->time = 0.5f;
  // Without a switch the old current becomes previous and keeps its weight and time to fade out
  // from; the new one starts at weight 0.
  klAnimPlay(gob, 2, KL_ANIM_KEEP_TIME);  // cross-fade: A becomes the previous one
  EXPECT_EQ(in->previous, a);
  EXPECT_EQ(in->current, b);
  EXPECT_EQ(a->playing, 0u);
  EXPECT_EQ(a->priority, 0);
  EXPECT_EQ(a->weight, 0.75f);
  EXPECT_EQ(a->time, 0.5f);
  EXPECT_EQ(b->weight, 0);
  // An overlay plays beside the current animation at priority 10 and does not replace it.
  klAnimPlay(gob, 3, KL_ANIM_OVERLAY);
  EXPECT_EQ(c->priority, 10);
  EXPECT_EQ(c->weight, 0);
  EXPECT_EQ(in->current, b);
  klAnimPlay(gob, 3, KL_ANIM_OVERLAY | KL_ANIM_SWITCH);  // playing, no restart: nothing
  EXPECT_EQ(c->weight, 0);
  // With switch, a restart jumps the overlay straight to weight 1 instead of fading in.
  klAnimPlay(gob, 3, KL_ANIM_OVERLAY | KL_ANIM_SWITCH | KL_ANIM_RESTART);
  EXPECT_EQ(c->weight, 1);
  // A switch ends the fade: the state that was fading in stops at weight 0 and the new current
  // gets its full weight at once.
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);  // both fading states stop at once
  EXPECT_EQ(b->playing, 0u);
  EXPECT_EQ(b->weight, 0);
  EXPECT_EQ(a->weight, 1);
  EXPECT_EQ(in->current, a);
  // A stopped, faded-out current animation is dropped at the next play.
  klAnimStop(gob, 1, 1);
  // Animation 1 is current, stopped and faded out, so this play makes no previous state out of it.
  klAnimPlay(gob, 2, 0);
  EXPECT_EQ(in->previous, nullptr);
  // Unknown ids and objects without models do nothing.
  klAnimPlay(gob, 77, 0);
  klAnimPlay(nullptr, 1, 0);
  EXPECT_FALSE(klAnimExists(gob, 77));
  EXPECT_TRUE(klAnimExists(gob, 3));
  EXPECT_EQ(klGobGMGetAnimState(gob, 4), nullptr);
  // Index 3, since the rest record sits at 0.
  EXPECT_EQ(klGobGMGetAnimIndex(gob, c), 3);
  EXPECT_EQ(klGobGMGetAnimIndex(gob, nullptr), -1);
}

TEST_F(Anim, CrossFadeWeightsAtFixedFrames) {
  // Animation 1 fades at 2 per second and animation 2 at 4.
  KLGOB* gob = load("a", animated({anim(1, {}, 1, 2), anim(2, {}, 1, 4)}));
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klGobGMUpdateAnims(gob);
  klAnimPlay(gob, 2, 0);
  // Per 1/8 s frame A loses 2 * 0.125 = 0.25 and B gains 4 * 0.125 = 0.5, capped at 1.
  const float wantA[] = {0.75f, 0.5f, 0.25f, 0}, wantB[] = {0.5f, 1, 1, 1};
  for (int i = 0; i < 4; i++) {
    klGobGMUpdateAnims(gob);
    EXPECT_FLOAT_EQ(state(gob, 1)->weight, wantA[i]) << i;
    EXPECT_FLOAT_EQ(state(gob, 2)->weight, wantB[i]) << i;
  }
}

// A state fading out stands still: its slot tracks' samples are kept from one
// frame to the next. The slots must match bit for bit those of a twin whose
// kept samples are dropped before every frame, also after the standing
// state's time is set.
TEST_F(Anim, AStandingStateGivesWhatSamplingAgainGives) {
  float s = std::sqrt(0.5f);
  auto tracks = [&](float k) {
    return std::vector<mwTrack>{track(1, 0, {key(0, 0, 0), key(0.3f, k, 2), key(1, 3, k)}),
                                track(2, 1, {key(0, 1, 0, 0, 0), key(0.4f, s, 0, s * k, 0), key(1, s, 0, 0, s)})};
  };
  // A weight rate of 0.5 loses only 0.0625 a frame, so animation 1 is still fading out, and
  // standing, through all six frames.
  mwModel m = animated({anim(1, tracks(1), 0.7f, 0.5f), anim(2, tracks(-2), 1.3f, 0.5f)});
  KLGOB* kept = load("kept", m);
  // Shows the same model a second time; load() already put it under "anim".
  KLGOB* fresh = show("fresh", "anim");
  ASSERT_NE(klGobGMGetModel(fresh), nullptr);
  for (KLGOB* g : {kept, fresh}) {
    klAnimPlay(g, 1, KL_ANIM_SWITCH);
    klGobGMUpdateAnims(g);
    klAnimPlay(g, 2, 0);
  }
  auto same = [](KLGOB* a, KLGOB* b) {
    const klSlotInstance *x = klGobGMGetSlot(a, 0), *y = klGobGMGetSlot(b, 0);
    return memcmp(&x->position, &y->position, sizeof x->position) == 0 &&
           memcmp(&x->rotation, &y->rotation, sizeof x->rotation) == 0;
  };
  for (int frame = 0; frame < 6; frame++) {
    // Moves the standing state's time partway through, so the kept samples must follow the new
    // time.
    if (frame == 3)
      for (KLGOB* g : {kept, fresh}) klAnimSetDelta(g, 1, 0.55f);
    klModelInstance* in = fresh->model;
    // Zeroing fresh's samples before each update makes it resample, while kept may reuse what it
    // stored.
    if (in->samples) memset(in->samples, 0, sizeof(klAnimSample) * (size_t)in->sampleCount);
    klGobGMUpdateAnims(kept);
    klGobGMUpdateAnims(fresh);
    EXPECT_FALSE(state(kept, 1)->playing);
    EXPECT_TRUE(same(kept, fresh)) << frame;
  }
  // Shows the kept object really did store samples, so the match above was not trivially between
  // two resampled objects.
  EXPECT_NE(kept->model->samples, nullptr);
}

// A plain animation (every track a slot's place or turn, key times rising)
// takes a one-pass path, which finds the keys once when all tracks share
// their key times; its twin, whose tracks each say one key twice so that
// their times no longer rise, takes the track-by-track path to the same
// values. The twins' slots must match bit for bit through switches,
// cross-fades, kept samples, set times and more turns than one chunk.
class PlainAnim : public Anim, public ::testing::WithParamInterface<bool> {};

TEST_P(PlainAnim, MatchesTheTrackByTrackPath) {
  const int slots = 20;
  const bool sharedTimes = GetParam();
  auto model = [&](bool twice) {
    std::vector<mwAnim> anims;
    for (int id = 1; id <= 2; id++) {
      std::vector<mwTrack> tracks;
      for (int s = 0; s < slots; s++) {
        std::vector<mwKey> place, turn;
        // With shared times every slot has 4 + id evenly spaced keys; otherwise each slot has
        // between 1 and 6 keys, so slots differ.
        int keys = sharedTimes ? 4 + id : 1 + (s * 3 + id) % 6;
        for (int k = 0; k < keys; k++) {
          // A lone key sits at 0.4; more keys spread evenly from 0 to 1 (5 keys fall at 0, 0.25,
          // 0.5, 0.75, 1).
          float t = keys == 1 ? 0.4f : (float)k / (float)(keys - 1), a = 0.7f * (float)(k + s) * (float)id;
          place.push_back(key(t, (float)k - s, 0.5f * (float)id, t * t));
          turn.push_back(key(t, cosf(a), sinf(a) * 0.6f, 0, sinf(a) * 0.8f));
        }
        if (twice) {
          // Repeating the middle key at its own time leaves every sampled value the same but stops
          // the key times from strictly rising.
          place.insert(place.begin() + keys / 2, place[(size_t)(keys / 2)]);
          turn.insert(turn.begin() + keys / 2, turn[(size_t)(keys / 2)]);
        }
        tracks.push_back(track(1, 0, place, 0, (int8_t)s));
        tracks.push_back(track(2, 1, turn, 0, (int8_t)s));
      }
      anims.push_back(anim(id, tracks, 0.9f + 0.4f * (float)id, 0.5f));
    }
    mwModel m = animated(anims);
    // Slots 1 to 19 copy slot 0's setup but have no strips.
    for (int s = 1; s < slots; s++) {
      m.slots.push_back(m.slots[0]);
      m.slots.back().name = 's' + std::to_string(s);
      m.slots.back().strips.clear();
    }
    return m;
  };
  KLGOB* plain = load("plain", model(false));
  const uint8_t* plainAnims = klGobGMGetModel(plain)->plainAnims;
  ASSERT_TRUE(plainAnims);
  // plainAnims is indexed by record, so [1] is animation id 1.
  EXPECT_EQ(plainAnims[1], sharedTimes ? KL_PLAIN_ANIM | KL_PLAIN_SHARED_TIMES : KL_PLAIN_ANIM);
  putModel("twin", model(true));
  KLGOB* twin = show("twin", "twin");
  klModelData* twinData = klGobGMGetModel(twin);
  ASSERT_TRUE(twinData && !(twinData->plainAnims && twinData->plainAnims[1]));
  for (KLGOB* g : {plain, twin}) klAnimPlay(g, 1, KL_ANIM_SWITCH);
  for (int frame = 0; frame < 40; frame++) {
    for (KLGOB* g : {plain, twin}) {
      // Frame 4 starts a cross-fade to animation 2, and frame 17 sets the time of animation 1
      // while it is still fading out (at 0.0625 a frame it reaches 0 at frame 20). Frame 25 plays
      // animation 1 again.
      if (frame == 4) klAnimPlay(g, 2, 0);
      if (frame == 17) klAnimSetDelta(g, 1, 0.5f);
      if (frame == 25) klAnimPlay(g, 1, 0);
      klGobGMUpdateAnims(g);
    }
    for (int s = 0; s < slots; s++) {
      const klSlotInstance *x = klGobGMGetSlot(plain, s), *y = klGobGMGetSlot(twin, s);
      ASSERT_EQ(memcmp(&x->position, &y->position, sizeof x->position), 0) << frame << " " << s;
      ASSERT_EQ(memcmp(&x->rotation, &y->rotation, sizeof x->rotation), 0) << frame << " " << s;
      // prevRotation must match too, since it holds each slot's turn from before the update.
      ASSERT_EQ(memcmp(&x->prevRotation, &y->prevRotation, sizeof x->prevRotation), 0) << frame << " " << s;
    }
  }
  EXPECT_NE(plain->model->samples, nullptr);  // a state stood still on the way
}

// Runs both tests with shared key times and without.
INSTANTIATE_TEST_SUITE_P(Anim, PlainAnim, ::testing::Bool());

// A state that plays at a weight of 0 (its weight rate is 0) leaves each
// slot's turn as QuatSlerp by 0 does, bit for bit, on the one-pass path and
// the track-by-track one: turned round, signed zeros, NaN and all. Its twin
// at a weight of 1 shows the sampled turn.
TEST_P(PlainAnim, AStateOfNoWeightTurnsAsASlerpByNothing) {
  const int slots = 6;
  auto model = [&](bool twice) {
    std::vector<mwTrack> tracks;
    for (int s = 0; s < slots; s++) {
      std::vector<mwKey> turn;
      for (int k = 0; k < 3; k++) {
        // Slot 2 keys a -0.0 y component, so signed zeros reach the blend.
        float a = 0.9f * (float)(k + s);
        turn.push_back(key(0.5f * (float)k, cosf(a), sinf(a) * 0.6f, s == 2 ? -0.0f : 0, sinf(a) * 0.8f));
      }
      if (twice) turn.insert(turn.begin() + 1, turn[1]);
      tracks.push_back(track(2, 1, turn, 0, (int8_t)s));
    }
    // Weight rate 0 keeps a state started without switch at weight 0; the parameter picks a speed
    // of 0, which holds the time still, or 0.7.
    mwModel m = animated({anim(1, tracks, GetParam() ? 0 : 0.7f, 0)});
    for (int s = 1; s < slots; s++) {
      m.slots.push_back(m.slots[0]);
      m.slots.back().name = "s" + std::to_string(s);
      m.slots.back().strips.clear();
    }
    return m;
  };
  // A fixed seed makes every run draw the same turns.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> any(-1, 1);
  for (bool twice : {false, true}) {
    const char* name = twice ? "twin" : "plain";
    putModel(name, model(twice));
    KLGOB* none = show(name, name);
    KLGOB* whole = show(name, name);
    ASSERT_TRUE(klGobGMGetModel(none) && klGobGMGetModel(whole));
    // Flags 0 starts at weight 0 and never gains any; the switch gives whole a weight of 1, so
    // whole's slots hold the plain sample.
    klAnimPlay(none, 1, 0);
    klAnimPlay(whole, 1, KL_ANIM_SWITCH);
    for (int frame = 0; frame < 12; frame++) {
      quaternion before[slots];
      for (int s = 0; s < slots; s++) {
        quaternion q = {any(rng), any(rng), any(rng), any(rng)};
        QuatNormalize(&q);
        const quaternion& last = klGobGMGetSlot(whole, s)->rotation;
        // Frames 1, 5 and 9 start from whole's current turn, and frames 2, 6 and 10 start from its
        // negation, so the two turns are an angle of 0 apart.
        if (frame % 4 == 1) q = last;  // no angle
        if (frame % 4 == 2) q = {-last.w, -last.x, -last.y, -last.z};  // no angle, turned round
        if (frame == 3) q = {-0.0f, 1, -0.0f, 0};
        if (frame == 7 && s == 0) q.x = NAN;
        // The start turn is written straight into none's slot before the update so the blend
        // starts from it.
        before[s] = klGobGMGetSlot(none, s)->rotation = q;
      }
      klGobGMUpdateAnims(none);
      klGobGMUpdateAnims(whole);
      ASSERT_EQ(state(none, 1)->weight, 0);
      for (int s = 0; s < slots; s++) {
        quaternion want = before[s];
        // Whole has the same model and time as none, so its sampled turn is the one none's blend
        // moves toward.
        QuatSlerp(&want, &klGobGMGetSlot(whole, s)->rotation, 0);
        const klSlotInstance* si = klGobGMGetSlot(none, s);
        ASSERT_EQ(memcmp(&si->rotation, &want, sizeof want), 0) << twice << " " << frame << " " << s;
        ASSERT_EQ(memcmp(&si->prevRotation, &before[s], sizeof want), 0) << twice << " " << frame << " " << s;
      }
    }
  }
}

TEST_F(Anim, StepsByPriorityAndNeverAtTheTop) {
  std::vector<mwAnim> anims;
  for (int id = 1; id <= 5; id++) anims.push_back(anim(id, {track(23, 2, {intKey(0.125f, id)})}));
  KLGOB* gob = load("a", animated(anims));
  // Priorities below 0 and above 1000 are clamped: -7 becomes 0 and 2000 becomes 1000.
  const int priority[] = {5, 2, 2000, 2, -7};
  for (int id = 1; id <= 5; id++) {
    klAnimPlay(gob, id, KL_ANIM_OVERLAY);
    klAnimSetPriority(gob, id, priority[id - 1]);
  }
  // Lower priorities step first, and id 2 steps before id 4 at the same priority 2. Id 3 does not
  // appear because it was clamped to 1000.
  EXPECT_EQ(step(gob), Log({"animkey:a:5", "animkey:a:2", "animkey:a:4", "animkey:a:1"}));
  EXPECT_EQ(state(gob, 5)->priority, 0);
  EXPECT_EQ(state(gob, 3)->priority, 1000);  // clamped to the top, never stepped
  EXPECT_EQ(state(gob, 3)->time, 0);
}

TEST_F(Anim, MoreThanTwentyLiveStatesAllStep) {
  std::vector<mwAnim> anims;
  // Each of the 70 animations fires its only key at 0.125, which the first 1/8 s frame reaches at
  // its end.
  for (int id = 1; id <= 70; id++) anims.push_back(anim(id, {track(23, 2, {intKey(0.125f, id)})}));
  KLGOB* gob = load("a", animated(anims));
  for (int id = 1; id <= 70; id++) klAnimPlay(gob, id, KL_ANIM_OVERLAY);
  EXPECT_EQ(step(gob).size(), 70u);
}

TEST_F(Anim, LightKeysMakeOneChildAndRebindAfterItIsDeleted) {
  // Tag 3 binds a child light whose brightness runs from 0.5 to 1.5 over the animation.
  KLGOB* gob = load("door", animated({anim(1, {track(41, 3, {key(0, 0.5f), key(1, 1.5f)}, 3)})}));
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klGobGMUpdateAnims(gob);
  ASSERT_EQ(klGobGetChildCount(gob), 1);
  KLGOB* child = klGobGetChild(gob, 0);
  EXPECT_STREQ(child->name, "door__3");
  EXPECT_EQ(child->tag, 3);
  ASSERT_NE(child->light, nullptr);
  // After one frame the time is 0.125, so the brightness is 0.5 + 0.125 * 1 = 0.625; after the
  // next it is 0.75.
  EXPECT_FLOAT_EQ(child->light->brightness, 0.625f);
  EXPECT_TRUE(child->flags & KLGOB_ONSLOT);
  klGobGMUpdateAnims(gob);
  EXPECT_EQ(klGobGetChildCount(gob), 1);
  EXPECT_EQ(klGobGetChild(gob, 0), child);
  EXPECT_FLOAT_EQ(child->light->brightness, 0.75f);
  klGobDelete(child);
  klGobFlushDeleted(scene);
  // With the child gone the next update binds a new child with the same name, not the deleted one.
  klGobGMUpdateAnims(gob);
  ASSERT_EQ(klGobGetChildCount(gob), 1);
  EXPECT_STREQ(klGobGetChild(gob, 0)->name, "door__3");
  EXPECT_NE(klGobGetChild(gob, 0)->light, nullptr);
}

TEST_F(Anim, CameraKeysOnTheirOwnChild) {
  KLGOB* target = make("hero");
  // All three tracks share tag 4, so they bind one camera child: the name key picks the target
  // object, 92 keys the field of view and 95 keys the viewport.
  KLGOB* gob = load("door", animated({anim(1, {track(101, 2, {nameKey(0, "hero")}, 4), track(92, 3, {key(0, 70)}, 4),
                                               track(95, 0, {key(0, 0.5f, 0.25f, 9)}, 4)})}));
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klAnimateTracks(gob, klGobGMGetModel(gob), 1);
  ASSERT_EQ(klGobGetChildCount(gob), 1);
  KLGOB* child = klGobGetChild(gob, 0);
  EXPECT_STREQ(child->name, "door_p4");  // named by the first key's id
  ASSERT_NE(child->camera, nullptr);
  // The target is the object named "hero" found at bind time, stored by handle.
  EXPECT_EQ(child->camera->target, target->handle);
  EXPECT_FLOAT_EQ(child->camera->fov, 70);
  // A three-word key on a one-word field writes that field only.
  EXPECT_FLOAT_EQ(child->camera->viewport[2], 0.5f);
  EXPECT_FLOAT_EQ(child->camera->viewport[3], 1);
}

// Emitter keys make the child's emitter, which then spawns from the slot.
TEST_F(Anim, EmitterKeysGiveTheChildAWorkingEmitter) {
  // Tag 2 binds a child emitter whose start size is keyed to 0.25 and whose rate is keyed to 40.
  KLGOB* gob = load("torch", animated({anim(1, {track(60, 3, {key(0, 0.25f)}, 2), track(64, 3, {key(0, 40)}, 2)})}));
  gob->position = {3, 0, 0};
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  // A full object update is used here, so the emitter also spawns, not just the keys.
  for (int f = 0; f < 3; f++) klGobUpdate(scene, gob);
  ASSERT_EQ(klGobGetChildCount(gob), 1);
  KLGOB* child = klGobGetChild(gob, 0);
  EXPECT_STREQ(child->name, "torch__2");
  klEmitter* e = child->emitter;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->capacity, 32);
  EXPECT_EQ(e->startSize, 0.25f);
  EXPECT_EQ(e->rate, 40);
  // 40 a second for three 1/8 s frames.
  EXPECT_EQ(e->liveCount, 15);
  // Walks the live particles from tail to head; each should have spawned near the slot, which sits
  // at the object's x of 3.
  for (int i = e->tail; i != e->head; i = i >= e->capacity ? 0 : i + 1)
    EXPECT_NEAR(e->particles[i].position.x, 3, 1) << i;
}

TEST_F(Anim, SoundKeys) {
  // Tag 2 binds one sound: 30 names it, 31 keys flag bits 0x18, and the two 35 tracks key play at
  // 0.5 and stop at 0.75.
  KLGOB* gob = load("a", animated({anim(1, {track(30, 2, {nameKey(0, "boomboomboomboom")}, 2),
                                            track(31, 2, {intKey(0, 0x18)}, 2), track(35, 2, {intKey(0.5f, 1)}, 2),
                                            track(35, 2, {intKey(0.75f, 0)}, 2)})}));
  klModelData* md = klGobGMGetModel(gob);
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klAnimateTracks(gob, md, 1);
  klAnimateTracks(gob, md, 1);  // once per tag
  ASSERT_EQ(gob->sounds.count, 1);
  auto* s = (KLGOBSOUND*)klListGet(&gob->sounds, 0);
  EXPECT_EQ(s->tag, 2);
  EXPECT_EQ(s->animIndex, 1);
  // Bits 0x18 map to flags 0x11: 8 gives 0x10 and 16 gives 0x1, as the next test lists.
  EXPECT_EQ(s->flags, 0x11u);
  // Six 1/8 s updates run the time to 0.75, which passes the play key at 0.5 and the stop key at
  // 0.75.
  for (int i = 0; i < 6; i++) klGobGMUpdateAnims(gob);
  EXPECT_EQ(sounds.log, Log({"load:boomboomboomboom", "3d:boomboomboomboom:0", "3d:boomboomboomboom:0",
                             "3d:boomboomboomboom:0",
                             // the key at 0.5 ends one frame: it plays once
                             "play:boomboomboomboom:100:0.000000",
                             "stop:boomboomboomboom"}));
  // The game frees the bound sound: the next key finds none and loads again.
  klListRemove(&gob->sounds, (klListItem)s, ZT_HERE);
  klGobSoundFree(s);
  sounds.log.clear();
  // Back to time 0, so the name key is sampled again and binds a new sound.
  klAnimSetDelta(gob, 1, 0);
  klAnimateTracks(gob, md, 1);
  EXPECT_EQ(sounds.log.front(), "load:boomboomboomboom");
  EXPECT_EQ(gob->sounds.count, 1);
}

TEST_F(Anim, SoundFlagBits) {
  const struct {
    int bits;
    uint32_t flags;
  } cases[] = {{1, 0x2}, {2, 0x4}, {4, 0x8}, {8, 0x10}, {16, 0x1}, {32, 0x20}, {63, 0x3f}, {64, 0}};
  std::vector<mwKey> keys;
  // Keys at 0.1, 0.2 ... 0.8; setting the time to each key's time samples that key alone.
  for (int i = 0; i < 8; i++) keys.push_back(intKey(0.1f * (float)(i + 1), cases[i].bits));
  KLGOB* gob = load("a", animated({anim(1, {track(31, 5, keys, 1)})}));
  KLGOBSOUND* s = addTestSound(gob, "s", 1, 0, 0);
  for (int i = 0; i < 8; i++) {
    klAnimSetDelta(gob, 1, 0.1f * (float)(i + 1));
    klAnimateTracks(gob, klGobGMGetModel(gob), 1);
    EXPECT_EQ(s->flags, cases[i].flags) << cases[i].bits;
  }
}

TEST_F(Anim, StoppedAnimationsStopTheirSounds) {
  KLGOB* gob = load("a", animated({anim(1, {}), anim(2, {})}));
  KLGOB* child = make("kid", gob);
  KLGOBSOUND* bound1 = addTestSound(gob, "b1", 0, 0x10, 1);
  KLGOBSOUND* bound2 = addTestSound(gob, "b2", 0, 0x10, 2);
  KLGOBSOUND* free1 = addTestSound(gob, "f1", 0, 0, 1);
  KLGOBSOUND* kid = addTestSound(child, "k", 0, 0x10, 1);
  // Marks every test sound as playing, so a stop shows up in the log.
  for (KLGOBSOUND* s : {bound1, bound2, free1, kid}) s->instance->playing = 1;
  klAnimPlay(gob, 1, KL_ANIM_OVERLAY);
  klAnimPlay(gob, 2, KL_ANIM_OVERLAY);
  klGobGMUpdateAnims(gob);
  // Only b1 is stopped by this: it is bound to animation 1 by flag 0x10. f1 has no binding flag
  // and k belongs to the child.
  klAnimStop(gob, 1, 0);
  sounds.log.clear();
  klGobGMUpdateAnims(gob);
  EXPECT_EQ(sounds.log, Log({"stop:b1"}));
  sounds.log.clear();
  // With -1 the rest go too: the other animation's sound, the unbound one and the child's.
  klGobStopAnimSounds(gob, -1);
  EXPECT_EQ(sounds.log, Log({"stop:b2", "stop:f1", "stop:k"}));
}

TEST_F(Anim, RestPoseCallsNoHookAndPlaysNoSound) {
  // The rest record here has keys: a place, an event, a sound name and a play, all at time 1.
  mwModel m = animated({anim(0, {track(1, 0, {key(1, 4, 5, 6)}), track(23, 2, {intKey(1, 3)}),
                                 track(30, 2, {nameKey(1, "x")}, 1), track(35, 2, {intKey(1, 1)}, 2)})},
                       false);
  putModel("anim", m);
  KLGOB* gob = show("a", "anim");
  KLGOBSOUND* s = addTestSound(gob, "s", 2, 0x10, 0);
  sounds.log.clear();
  take();
  ASSERT_NE(klGobGMGetModel(gob), nullptr);
  EXPECT_EQ(take(), Log({}));
  EXPECT_EQ(sounds.log, Log({}));
  EXPECT_EQ(s->instance->playing, 0);
  // The rest pose still sets the slot: its only place key holds 4, 5, 6 at every time.
  EXPECT_FLOAT_EQ(klGobGMGetSlot(gob, 0)->position.z, 6);
}

}  // namespace

namespace {

// Slot keys and the light's first flare element, value by value.
TEST_F(Anim, SlotAndFlareProperties) {
  // Slot keys: 12 sets the colour, 14 flag bits, 15 a value that gets clamped and 17 another int.
  // Tag 1 binds a light whose flare size (50), flare position (51) and type (44) are keyed.
  KLGOB* gob = load("lamp", animated({anim(1, {track(12, 1, {key(0, 0.1f, 0.2f, 0.3f, 0.4f)}), track(14, 2, {intKey(0, 2)}),
                                               track(15, 3, {key(0, 7)}), track(17, 5, {intKey(0, 3)}),
                                               track(50, 3, {key(0, 2.5f)}, 1), track(51, 3, {key(0, 0.75f)}, 1),
                                               track(44, 2, {intKey(0, 1)}, 1), track(200, 2, {intKey(0, 1)})})}));
  klSlotInstance* slot = klGobGMGetSlot(gob, 0);
  // Visible on and collidable off beforehand, so the flag key must turn each of them the other
  // way.
  slot->flags |= KL_SLOT_VISIBLE;
  slot->flags &= (uint16_t)~KL_SLOT_COLLIDABLE;
  klAnimPlay(gob, 1, KL_ANIM_SWITCH);
  klAnimateTracks(gob, klGobGMGetModel(gob), 1);
  EXPECT_FLOAT_EQ(slot->colour.a, 0.4f);
  EXPECT_FALSE(slot->flags & KL_SLOT_VISIBLE);  // bit 0 of 2
  EXPECT_TRUE(slot->flags & KL_SLOT_COLLIDABLE);
  EXPECT_FLOAT_EQ(slot->values[3], 1);  // clamped
  ASSERT_EQ(klGobGetChildCount(gob), 1);
  KLGOB* light = klGobGetChild(gob, 0);
  EXPECT_STREQ(light->name, "lamp__1");
  klFlareElement* e = klGobGLFirstFlare(light);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(light->light->flareElements.count, 1);
  EXPECT_FLOAT_EQ(e->size, 2.5f);
  EXPECT_FLOAT_EQ(e->position, 0.75f);
  // No flare texture is keyed, so the element has none.
  EXPECT_EQ(e->texture, nullptr);
  EXPECT_EQ(light->light->type, 1u);
}

}  // namespace

namespace {

TEST_F(Anim, TheUpdateWaitsForTheModelFile) {
  putModel("anim", animated({anim(1, {})}));
  KLGOB* gob = show("a", "anim");
  // The model file has not been demanded yet, so this update leaves the object unbuilt.
  klGobGMUpdateAnims(gob);
  EXPECT_FALSE(klGobGMIsBuilt(gob));
  // The object's model file is demanded and loading is pumped to the end; the next update then
  // builds the object.
  ztDemandResource(gob->model->model);
  pumpAll();
  klGobGMUpdateAnims(gob);
  EXPECT_TRUE(klGobGMIsBuilt(gob));
}

}  // namespace
