// Hyde on the Doctor's rig: his set-up, the Doctor's transformation and its
// flicker, the play handed over at the end of ANIM_ACTION18, growth under a
// low ceiling, the jump, the punch combo and its hits, the life time with
// its warning blink and the conversion back, and his instant-save block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "docfix.h"
#include "drel/dreldamage.h"
#include "drel/kinds/drelhyde.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/kinds/drelplayer.h"
#include "kelm/klcamera.h"
#include "kelm/klgobgm.h"
#include "kelm/klquat.h"
#include "kelm/klsave.h"

namespace {

// One call of the damage hook, with the struck gob's name.
struct Hit {
  std::string target;
  int amount, type, slot;
};
// Cleared in SetUp and filled in call order, so the tests compare hits by index.
std::vector<Hit> hits;
// Installed as the destructable class's onDamage; the source gob is ignored.
void recordDamage(KLGOB* gob, KLGOB*, int amount, int type, int slot) { hits.push_back({gob->name, amount, type, slot}); }

// A model with every animation Hyde's tests play. Move ids already added from an earlier row are
// skipped, so each id appears once.
kmModel hydeModel() {
  kmModel m;
  m.slots = {kmBox("body", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2.5f})};
  for (int row = 0; row < 3; row++)
    for (int i = 0; i < 9; i++) {
      bool seen = false;
      for (const kmAnim& a : m.anims) seen = seen || a.id == drelKurtMoveAnims[row][i];
      if (!seen) m.anims.push_back(docAnim(drelKurtMoveAnims[row][i]));
    }
  for (int id : {ANIM_READY1, ANIM_TURN, ANIM_ACTION25}) m.anims.push_back(docAnim(id));
  for (int id = ANIM_ACTION00; id <= ANIM_ACTION03; id++) m.anims.push_back(docAnim(id, 1, 2, {{0.5f, 2}}));
  for (int id : {ANIM_LAND, ANIM_KNOCKDOWN, ANIM_DIE, ANIM_ACTION05, ANIM_ACTION07, ANIM_ACTION08, ANIM_DAMAGE0,
                 ANIM_DAMAGE1})
    m.anims.push_back(docAnim(id, 1, 2));
  m.anims.push_back(docAnim(ANIM_ACTION06, 1, 0.5f));   // the conversion takes two seconds
  return m;
}

class Hyde : public DocRig {
 protected:
  KLGOB* hyde = nullptr;
  KLGOB* camera = nullptr;
  drelHydeData* h = nullptr;

  // The game package goes in before the rig's own set-up, and the models are written before
  // anything is made from them. The destructable class is replaced so that damage to targets is
  // recorded rather than applied. Hyde is made after start, put into stasis and registered as the
  // Hyde play mode's gob.
  void SetUp() override {
    drelLuaUseGamePackage();   // the script function through the host
    DocRig::SetUp();
    putModel("hyde", kmWrite(hydeModel()));
    kmModel box;
    box.slots = {kmBox("box", {-1, -1, 0}, {1, 1, 2})};
    putModel("box", kmWrite(box));
    std::vector<mwBspNode> ceiling(2);
    ceiling[0] = {1, 0, 0, -5, 1, -1};      // empty for x > 5
    ceiling[1] = {0, 0, -1, 2.5f, -1, -1};  // else solid above 2.5
    putModel("ceiling", mwWriteModel(mwTreeWorld("ceiling", ceiling)));
    hits.clear();
    drelGobClass ops = {};
    ops.onDamage = recordDamage;
    ASSERT_TRUE(drelKindsClass(GOBCLASS_DESTRUCTABLE, ops));
    drelDeathReset();
    camera = make("camera", 110);
    start();
    hyde = make("hyde", OBJ_HYDE);
    ASSERT_NE(hyde, nullptr);
    // He waits in stasis until the Doctor's transformation takes him out of it.
    klGobEnterStasis(hyde);
    drelSetPlayModeGobs(PLAYMODE_HYDE, hyde, nullptr);
    h = drelHydeDataOf(hyde);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    // Keys still held by a test would otherwise stay down for the next one.
    release({COM_JUMP, COM_MELEE, COM_FORWARD});
    drelDeathReset();
    DocRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
  void frame() {
    // A play-mode change asked for during the last frame takes effect before the step. h is
    // fetched again afterwards so it follows whatever data the gob holds after the step.
    drelApplyPendingPlayMode();
    step();
    h = drelHydeDataOf(hyde);
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) frame();
  }
  // The transformation from the Doctor's hitpoints through to Hyde as the player.
  void becomeHyde(int docHp = 60) {
    doc->record->hitPoints = (uint16_t)docHp;
    drelDocTransformStep(doc);
    for (int i = 0; i < 120 && drelGetPlayMode() != PLAYMODE_HYDE; i++) frame();
    ASSERT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
    frames(40);   // grown, landed and the landing over
  }
  // A destructable box of kind 7777 at the given point. With physics it has no gravity, so it
  // stays where it is put; without physics it has only its model. Its damage filter has all 16 low
  // bits set.
  KLGOB* target(const char* name, fvector at, bool physics) {
    KLGOB* g = make(name, 7777);
    g->model = klGobGMCreate("box");
    held.push_back(g->model->model);
    klGobGMGetModel(g);
    g->position = at;
    if (physics) {
      g->physics = klGobPhysicsCreate();
      g->physics->gravityScale = 0;
      g->physics->cylDiameter = 1.0f;
      g->physics->cylHeight = 2.0f;
      g->physics->objectMode = 0;
    }
    drelGobSetClass(g, GOBCLASS_DESTRUCTABLE);
    drelGobSetDamageFilter(g, 0xffff);
    return g;
  }
  // The blink count is stored as bits inside the record's flags.
  static int blinkLevels(KLGOB* g) { return (int)((g->record->flags & DREL_GOBF_BLINKCOUNT) >> DREL_GOBF_BLINKCOUNT_SHIFT); }
  static bool visible(KLGOB* g) { return (g->model->flags & KL_INST_VISIBLE) != 0; }
};

TEST_F(Hyde, IsMadeBigAndStrong) {
  const klPhysics* p = hyde->physics;
  ASSERT_NE(p, nullptr);
  EXPECT_FLOAT_EQ(p->cylHeight, 3.0f);
  EXPECT_FLOAT_EQ(p->cylDiameter, 3.0f);
  EXPECT_FLOAT_EQ(p->minClimb, 2.8f);
  EXPECT_FLOAT_EQ(p->stepProbe, 3.5f);
  EXPECT_FLOAT_EQ(hyde->record->bullseyeHeight, 2.0f);
  EXPECT_EQ(hyde->record->hitPoints, 240);
  EXPECT_EQ(drelGobGetDamageFilter(hyde), 2262);
  EXPECT_TRUE(hyde->flags & KLGOB_FORCEFIELD);
  EXPECT_EQ(h->punchReady, 1);
  EXPECT_EQ(drelGobClassId(hyde), GOBCLASS_HYDE);
}

// With 60 hit points he gets 240 and with 10 he gets 40, matching the min below. transforming is
// reset so the second pass starts afresh.
TEST_F(Hyde, TheTransformationGivesFourTimesTheDoctorsHitpointsAndFlickers) {
  for (int hp : {60, 10}) {
    SCOPED_TRACE(hp);
    doc->record->hitPoints = (uint16_t)hp;
    d->transforming = 0;
    drelDocTransformStep(doc);
    EXPECT_EQ(hyde->record->hitPoints, std::min(4 * hp, 240));
    EXPECT_EQ(d->transforming, 1);
    EXPECT_FALSE(klGobIsStasis(hyde));
    EXPECT_FLOAT_EQ(h->lifeLeft, 30.0f);
    EXPECT_EQ(doc->physics->objectMode, 0u);
    EXPECT_EQ(hyde->physics->objectMode, 1u);
  }
  EXPECT_EQ(drelScene.playerControl, 0);
  // The flicker: k = trunc(40 sqrt(1 - t)); even shows Hyde.
  for (float t : {0.1f, 0.3f, 0.5f, 0.9f}) {
    SCOPED_TRACE(t);
    klGobGMFindAnim(doc, ANIM_ACTION18)->time = t;
    drelGobClassOf(doc->record)->playerThink(doc);
    const int k = (int)std::trunc(40 * std::sqrt(1 - t));
    EXPECT_EQ(visible(hyde), k % 2 == 0);
    EXPECT_EQ(visible(doc), k % 2 == 1);
    EXPECT_NEAR(hyde->model->transparency, t, 1e-6);
    EXPECT_EQ(hyde->position.x, doc->position.x);
  }
}

TEST_F(Hyde, WithoutAHydeTheDoctorStaysHimself) {
  klGobDelete(hyde);
  // The step is needed before the deletion shows in the play mode's gob.
  step();
  ASSERT_EQ(drelGetPlayModePlayerGob(PLAYMODE_HYDE), nullptr);
  drelDocTransformStep(doc);
  EXPECT_EQ(d->transforming, 0);
  EXPECT_EQ(d->freeToAct, 1);
  EXPECT_EQ(drelScene.playerControl, 1);
}

TEST_F(Hyde, TheEndOfTheTransformationHandsThePlayToHyde) {
  becomeHyde();
  EXPECT_EQ(drelGetPlayerGob(), hyde);
  EXPECT_EQ(d->transforming, 0);
  EXPECT_EQ(drelScene.playerControl, 1);
  EXPECT_TRUE(visible(hyde));
  EXPECT_FLOAT_EQ(hyde->model->transparency, 1);
  EXPECT_EQ(hyde->record->blinkTimer, 0);
  EXPECT_EQ(h->growthPending, 0);   // room enough on the open floor
  EXPECT_FLOAT_EQ(hyde->physics->cylHeight, 3.0f);
  EXPECT_EQ(drelKindsFindHud(GOBCLASS_HYDE), drelHydeDrawHud);
  EXPECT_EQ(drelIsCutSceneAllowed(), 1);
}

TEST_F(Hyde, GrowthWaitsForRoomUnderALowCeiling) {
  // Under the ceiling's solid part he stays at the small cylinder while his growth waits. At x =
  // 10 the tree's first node puts him in empty space, and the next frame grows him.
  klGobGMGetModel(make("ceiling", 624, "ceiling"));
  becomeHyde();
  EXPECT_EQ(h->growthPending, 1);
  EXPECT_FLOAT_EQ(hyde->physics->cylHeight, 1.9f);
  EXPECT_FLOAT_EQ(hyde->physics->cylDiameter, 0.6f);
  hyde->position.x = 10;   // out into the open
  frame();
  EXPECT_EQ(h->growthPending, 0);
  EXPECT_FLOAT_EQ(hyde->physics->cylHeight, 3.0f);
}

TEST_F(Hyde, TheJumpPeaksAtThreeSeventyFiveInItsThirtiethFrame) {
  becomeHyde();
  const float z0 = hyde->position.z;
  // A single frame's press. The peak is searched over the following 59 frames and its frame number
  // recorded, counting the press as frame 1.
  press({COM_JUMP});
  frame();
  release({COM_JUMP});
  float top = 0;
  int at = 1;
  for (int f = 2; f <= 60; f++) {
    frame();
    if (hyde->position.z - z0 > top) {
      top = hyde->position.z - z0;
      at = f;
    }
  }
  EXPECT_NEAR(top, 3.75f, 0.01f);
  EXPECT_EQ(at, 30);
}

TEST_F(Hyde, QuickPunchesCycleTheComboAndAGapRestartsIt) {
  becomeHyde();
  // The last punch is set ten seconds earlier, so the first tap starts the combo at 0. Each later
  // tap follows the 40 frames that let the punch end, and the index cycles 0, 1, 2, 3. A gap just
  // over three seconds starts it at 0 again.
  ztSetGlobalTime(100);
  h->lastPunch = 90;
  std::vector<int> combo;
  for (int i = 0; i < 6; i++) {
    tap({COM_MELEE});
    combo.push_back(h->combo);
    EXPECT_EQ(h->punchReady, 0);
    frames(40);   // the punch animation ends
    EXPECT_EQ(h->punchReady, 1);
  }
  EXPECT_EQ(combo, (std::vector<int>{0, 1, 2, 3, 0, 1}));
  h->lastPunch = ztGetGlobalTime() - 3.01f;
  tap({COM_MELEE});
  EXPECT_EQ(h->combo, 0);
  EXPECT_TRUE(klAnimIsPlaying(hyde, ANIM_ACTION00));
}

TEST_F(Hyde, ThePunchHitsInsideItsConeAndItsRayReachesStaticObjects) {
  becomeHyde();
  QuatFromEuler(&hyde->orientation, 0, 0, 0);   // facing +Y
  d = nullptr;
  const fvector at = hyde->position;
  // Only the front box, inside the cone and within reach, is struck by the swing. The crate is met
  // only by the ray. The test expects that order, with different amounts and damage types.
  target("front", {at.x, at.y + 4.5f, at.z}, true);        // within 4 + its diameter
  target("side", {at.x + 4, at.y + 2, at.z}, true);        // outside the cone
  target("behind", {at.x, at.y - 3, at.z}, true);
  target("far", {at.x, at.y + 5.5f, at.z}, true);          // out of reach
  target("crate", {at.x, at.y + 6, at.z + 0.5f}, false);   // no physics: only the ray meets it
  camera->camera->pitchLower = camera->camera->pitchUpper;   // a level aim
  frame();   // the targets join the scene's lists
  drelGobClassOf(hyde->record)->onCustomKey(hyde, -1, 2);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].target, "front");
  EXPECT_EQ(hits[0].amount, 100);
  EXPECT_EQ(hits[0].type, DAMAGE_GOODGUY);
  EXPECT_EQ(hits[1].target, "crate");
  EXPECT_EQ(hits[1].amount, 50);
  EXPECT_EQ(hits[1].type, DAMAGE_PUNCH);
  EXPECT_EQ(hits[1].slot, 0);
}

TEST_F(Hyde, TheLifeTimeWarnsThenConvertsHimBack) {
  becomeHyde();
  // Warned between the fifth and seventh frame after 5.1 seconds of life remain. The warning sets
  // one blink level, and the conversion later clears it.
  hyde->record->hitPoints = 7;
  h->lifeLeft = 5.1f;
  frames(5);
  EXPECT_EQ(h->lifeWarned, 0);
  frames(2);
  EXPECT_EQ(h->lifeWarned, 1);
  EXPECT_EQ(blinkLevels(hyde), 1);
  frames(300);
  EXPECT_EQ(h->converting, 1);
  EXPECT_EQ(doc->record->hitPoints, 11);
  EXPECT_EQ(blinkLevels(hyde), 0);
  // The hand-back to the Doctor is given up to 200 frames. After it Hyde is back in stasis and the
  // Doctor is visible and not blinking.
  for (int i = 0; i < 200 && drelGetPlayMode() != PLAYMODE_DOC; i++) frame();
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_DOC);
  EXPECT_TRUE(klGobIsStasis(hyde));
  EXPECT_EQ(h->converting, 0);
  EXPECT_EQ(drelScene.playerControl, 1);
  EXPECT_TRUE(visible(doc));
  EXPECT_EQ(doc->record->blinkTimer, 0);
}

TEST_F(Hyde, AtFullHealthTheDoctorComesBackAtHisMaximum) {
  becomeHyde();
  // At 240 hit points the Doctor comes back at 60. The second call, made while a conversion is
  // already under way, leaves the 20 set here.
  hyde->record->hitPoints = 240;
  drelHydeConvertToDoc(hyde);
  EXPECT_EQ(doc->record->hitPoints, 60);
  EXPECT_EQ(hyde->physics->objectMode, 0u);
  EXPECT_EQ(doc->physics->objectMode, 1u);
  doc->record->hitPoints = 20;
  drelHydeConvertToDoc(hyde);   // a conversion under way is not started again
  EXPECT_EQ(doc->record->hitPoints, 20);
}

TEST_F(Hyde, LifeZeroNeverConvertsAndAScriptedConversionLeavesNoBlink) {
  becomeHyde();
  // A life time of 0 never counts down to a conversion, not even after 120 frames.
  drelHydeSetLifeTime(hyde, 0);
  frames(120);
  EXPECT_EQ(h->converting, 0);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  // A script converts him inside his last five seconds.
  drelHydeSetLifeTime(hyde, 4.0f);
  frame();
  ASSERT_EQ(blinkLevels(hyde), 1);
  run("drelHydeConvertToDoc(hyde)");
  EXPECT_EQ(h->converting, 1);
  EXPECT_EQ(blinkLevels(hyde), 0);
  for (int i = 0; i < 200 && drelGetPlayMode() != PLAYMODE_DOC; i++) frame();
  EXPECT_EQ(blinkLevels(hyde), 0);
  EXPECT_EQ(blinkLevels(doc), 0);
}

TEST_F(Hyde, DamageAndTheFatalHit) {
  becomeHyde();
  // A walker stops him and does not hurt him.
  KLGOB* walker = make("walker", 7777);
  drelGobSetClass(walker, GOBCLASS_WALKER);
  walker->record->hitPoints = 10;
  h->forwardSpeed = h->strafeSpeed = 5;
  klContact touch;
  klContactInit(&touch);
  // Touching a walker zeroes both of Hyde's speeds and leaves his hit points untouched.
  drelGobClassOf(hyde->record)->onCollision(hyde, walker, &touch);
  EXPECT_EQ(h->forwardSpeed, 0);
  EXPECT_EQ(h->strafeSpeed, 0);
  EXPECT_EQ(hyde->record->hitPoints, 240);
  drelDealDamage(nullptr, hyde, 30, DAMAGE_LAVAELECTRIC, -1);
  EXPECT_EQ(hyde->record->hitPoints, 240);   // electric damage does not reach him
  drelDealDamage(nullptr, hyde, 30, DAMAGE_BADGUY, -1);
  EXPECT_EQ(hyde->record->hitPoints, 210);
  // A knockdown starts the knockdown animation and a timed blink. The 10 dealt during the blink
  // are not taken.
  drelDealDamage(nullptr, hyde, 10, DAMAGE_BADGUY | DAMAGE_KNOCKDOWN, -1);
  EXPECT_TRUE(klAnimIsPlaying(hyde, ANIM_KNOCKDOWN));
  EXPECT_TRUE(drelBlinkIsTimed(hyde));
  drelDealDamage(nullptr, hyde, 10, DAMAGE_BADGUY, -1);
  EXPECT_EQ(hyde->record->hitPoints, 200);   // kept off while he blinks
  // The fatal hit starts the death and its animation and changes his damage filter. While the
  // death runs, a conversion is refused.
  drelDealDamage(nullptr, hyde, 500, DAMAGE_LAVAFALL, -1);
  EXPECT_EQ(drelDeathGetState(), 2);
  EXPECT_TRUE(klAnimIsPlaying(hyde, ANIM_ACTION08));
  EXPECT_EQ(drelGobGetDamageFilter(hyde), 2240);
  drelHydeConvertToDoc(hyde);   // nothing while the death runs
  EXPECT_EQ(h->converting, 0);
}

TEST_F(Hyde, TheBlockIsSeventyTwoBytesAndReadsBack) {
  becomeHyde();
  h->combo = 2;
  h->lifeLeft = 12.5f;
  h->growthPending = 1;
  // The class's save writer runs into memory, and the block must be exactly DREL_HYDE_SAVE_SIZE
  // bytes.
  std::vector<uint8_t> bytes = memoryWrite([&](klSaveStream* s) { drelGobClassOf(hyde->record)->saveState(hyde, s); });
  ASSERT_EQ(bytes.size(), (size_t)DREL_HYDE_SAVE_SIZE);
  klSaveStream* in = klSaveOpenMemory(bytes.data(), bytes.size());
  drelGobClassOf(hyde->record)->loadState(hyde, in);
  klSaveClose(in);
  h = drelHydeDataOf(hyde);
  EXPECT_EQ(h->combo, 2);
  EXPECT_FLOAT_EQ(h->lifeLeft, 12.5f);
  EXPECT_EQ(h->growthPending, 1);
  // A combo index out of range is refused and leaves his data.
  bytes[36] = 9;
  in = klSaveOpenMemory(bytes.data(), bytes.size());
  drelGobClassOf(hyde->record)->loadState(hyde, in);
  EXPECT_TRUE(klSaveFailed(in));
  klSaveClose(in);
  EXPECT_EQ(drelHydeDataOf(hyde), h);
}

}  // namespace
