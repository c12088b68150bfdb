// The sample's scenario, Kurt's chute and sniper mode and Hyde, on recorded
// input at 1/60 s a frame: the chute held in free fall in the first hall and
// dropped into the second hall's fan, a sniper bullet from Max's platform
// onto the turret, and in the workshop the plutonium's Hyde punching the
// crate until he is the Doctor again.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreloptions.h"
#include "drel/kinds/dreldoc.h"
#include "drel/kinds/drelhyde.h"
#include "drel/kinds/drelinv.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelplayer.h"
#include "drel/kinds/drelsniper.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klgob.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/klvec.h"
#include "keycodes.h"
#include "samplerun.h"
#include "zent/zttime.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kChute = kKeyC, kSniper = kKeyV, kShoot = kKeyLeftCtrl, kLeftHand = kKeyZ,
              kRightHand = kKeyX, kCombine = kKeyC, kStepRight = kKeyX,
              kZoomIn = kKeyEquals, kZoomOut = kKeyMinus, kNext = kKeyRightBracket, kNextItem = kKeyRightBracket;

class SniperRun : public SampleRun {
 protected:
  // The keys held for n frames of 1/60 s.
  static Recording held(std::initializer_list<int> keys, int n) { return SampleRun::held(keys, n, kDt); }
  KLGOB* kurt() { return named("player"); }
  drelKurtData* data() { return drelKurtDataOf(kurt()); }
  // Level 1 with Kurt landed, Max kept at his corner.
  void standing() {
    ASSERT_TRUE(startInLevel(1));
    drelLuaDoString("Save.maxStep = 9");
    frames(30);
    ASSERT_NE(data(), nullptr);
  }
  void placeKurt(fvector at) {
    kurt()->position = at;
    kurt()->physics->carriedVelocity = {0, 0, 0};
  }
  void frame(std::initializer_list<int> keys = {}) { hold(keys, 1, kDt); }
};

TEST_F(SniperRun, TheChuteHoldsTheFallOutsideTheFanAndOpensInIt) {
  standing();
  placeKurt({0, 4, 4.5f});
  ASSERT_TRUE(play(held({kChute}, 80)));
  std::vector<float> z;
  for (int i = 0; i < 80; i++) {
    frames(1);
    z.push_back(kurt()->position.z);
  }
  // 2.8 down a frame, and gravity's half step within it.
  EXPECT_NEAR((z[39] - z[79]) / (40 * kDt), 2.8f + 15 * kDt, 0.01f);
  EXPECT_EQ(data()->chuteOpen, 0);
  EXPECT_TRUE(klAnimIsPlaying(kurt(), ANIM_DOWN));
  frames(60);
  ASSERT_EQ(drelPlayerIsOnGround(kurt()), 1);

  // Above the fan's stream, beside the crate it holds up.
  placeKurt({-4.4f, 20, 7});
  ASSERT_TRUE(play(held({kChute}, 90)));
  int opened = 0;
  for (int i = 1; i <= 90 && !opened; i++) {
    frames(1);
    if (data()->chuteOpen) opened = i;
  }
  EXPECT_GT(opened, 0);
  EXPECT_TRUE(klAnimIsPlaying(klGobFromHandle(data()->chute), ANIM_OPEN));
  EXPECT_EQ(scriptErrors(), "");
}

// Sniper mode on the sample's keys: none from the air, mode 4 the frame
// after the key, side steps at 4, turning capped at 3 a second and slower
// zoomed in, the zoom's two ends, shots by their intervals, the shield,
// and a side step off the platform's edge back into normal mode at once.
TEST_F(SniperRun, SniperModeOnTheSamplesKeys) {
  standing();
  hold({kKeySpace}, 1, kDt);
  frame({kSniper});
  frames(1);
  EXPECT_EQ(drelGobClassId(kurt()), GOBCLASS_KURT);
  // Down and the landing over.
  for (int i = 0; i < 300 && !(drelPlayerIsOnGround(kurt()) && data()->freeToAct); i++) frame();
  frame({kSniper});
  EXPECT_EQ(drelGobClassId(kurt()), GOBCLASS_KURTSNIPER);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_KURT);
  frame();
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_SNIPER);

  hold({kStepRight}, 30, kDt);
  EXPECT_FLOAT_EQ(data()->strafeSpeed, 4.0f);
  hold({}, 30, kDt);
  klCamera* view = drelGetCameraGob()->camera;
  EXPECT_FLOAT_EQ(view->fov, 60);
  // The turn factor (0.59 at the sample's sensitivity) times the field of
  // view times 0.05 on the ground; his turning goes at most 3 radians a
  // second.
  const float ground = drelGetTurnFactor() * 3;
  for (auto [fov, rate] : {std::pair<float, float>{60, std::fmin(ground, 3.0f)}, {30, ground * 0.5f}}) {
    view->fov = fov;
    const float before = QuatYaw(&kurt()->orientation);
    hold({kKeyLeft}, 30, kDt);
    EXPECT_NEAR(std::remainder(QuatYaw(&kurt()->orientation) - before, 6.2831853f), rate * 0.5f, 0.02f) << fov;
  }
  hold({kZoomIn}, 300, kDt);
  EXPECT_FLOAT_EQ(view->fov, 0.8f);
  hold({kZoomOut}, 300, kDt);
  EXPECT_FLOAT_EQ(view->fov, 60);

  // The unlimited bullets: the second shot 29 frames after the first is
  // refused, 31 frames after it is taken.
  frame({kShoot});
  const float first = data()->lastSniperShot;
  hold({}, 28, kDt);
  frame({kShoot});
  EXPECT_EQ(data()->lastSniperShot, first);
  frame();
  frame({kShoot});
  EXPECT_NE(data()->lastSniperShot, first);

  // The shield from the list: a blow of 200 taken whole, the next one hurts.
  drelInventoryAdd(&data()->sniperItems, OBJ_SNIPERSHIELD, 1);
  frame({kNext});
  ASSERT_EQ(drelInventoryTypeAt(&data()->sniperItems, data()->sniperItems.current), OBJ_SNIPERSHIELD);
  hold({}, 40, kDt);
  frame({kShoot});
  EXPECT_EQ(data()->shieldStrength, 150);
  const int hp = kurt()->record->hitPoints;
  drelDealDamage(nullptr, kurt(), 200, DAMAGE_BADGUY, -1);
  EXPECT_EQ(kurt()->record->hitPoints, hp);
  drelDealDamage(nullptr, kurt(), 10, DAMAGE_BADGUY, -1);
  EXPECT_EQ(kurt()->record->hitPoints, hp - drelDiffScale(10));
  EXPECT_EQ(drelGobClassId(kurt()), GOBCLASS_KURTSNIPER);

  // On the platform, stepping right off its east edge.
  frame({kSniper});
  frame();
  placeKurt({6.0f, 32, 2.05f});
  QuatFromEuler(&kurt()->orientation, 0, 0, 0);
  hold({}, 20, kDt);
  frame({kSniper});
  frame();
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_SNIPER);
  ASSERT_TRUE(play(held({kStepRight}, 60)));
  int left = 0;
  for (int i = 1; i <= 60 && !left; i++) {
    frames(1);
    if (!drelPlayerIsOnGround(kurt())) {
      left = i;
      EXPECT_EQ(drelGobClassId(kurt()), GOBCLASS_KURT);   // in the same frame
      EXPECT_EQ(drelScene.pendingPlayMode, PLAYMODE_KURT);
    }
  }
  EXPECT_GT(left, 0);
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(SniperRun, ASniperBulletFromThePlatformLandsOnTheTurret) {
  standing();
  KLGOB* turret = named("turret");
  ASSERT_NE(turret, nullptr);
  // The shield lying on the platform goes into the sniper list.
  placeKurt({6, 33, 2.05f});
  frames(10);
  EXPECT_EQ(drelInventoryCountOf(&data()->sniperItems, OBJ_SNIPERSHIELD), 1);
  // At the platform's corner nearest the turret: its first five units of
  // flight reach the turret and not yet the wall behind it.
  placeKurt({6.2f, 30.8f, 2.05f});
  frames(20);
  ASSERT_EQ(drelPlayerIsOnGround(kurt()), 1);
  frame({kSniper});
  frames(2);
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_SNIPER);
  ASSERT_EQ(drelGobClassId(kurt()), GOBCLASS_KURTSNIPER);
  // Turned and looking down until the view's middle is on the turret.
  KLGOB* camera = drelGetCameraGob();
  ASSERT_NE(camera, nullptr);
  bool aimed = false;
  for (int i = 0; i < 200 && !aimed; i++) {
    fvector want = turret->position, ahead;
    VectorSub(&want, &camera->position);
    VectorNormalize(&want);
    QuatYDir(&ahead, &camera->orientation);
    aimed = VectorDot(&want, &ahead) > 0.9995f;
    if (aimed) break;
    const float yaw = std::atan2(-want.x, want.y);
    QuatFromEuler(&kurt()->orientation, yaw, 0, 0);
    frame({ahead.z > want.z ? kKeyPageDown : kKeyPageUp});
  }
  ASSERT_TRUE(aimed);
  // The turret hears of what lands on it.
  drelLuaDoString("sniperHit = 0\n"
                  "drelSetLuaEvent(turret, 'OnCollision', function(self, other, slot)\n"
                  "  if other and drelGetGobType(other) == OBJ_SNIPERBULLET then sniperHit = 1 end\n"
                  "end)");
  frame({kShoot});
  KLGOB* shot = klGobFromHandle(data()->sniperShot);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(drelGetGobType(shot), OBJ_SNIPERBULLET);
  EXPECT_NE(data()->bulletCamera, KLGOB_NONE);
  ASSERT_TRUE(play(held({}, 60)));
  for (int i = 0; i < 60 && number("sniperHit") == 0; i++) frames(1);
  EXPECT_EQ(number("sniperHit"), 1);
  frames(1);
  EXPECT_EQ(data()->bulletCamera, KLGOB_NONE);   // the view is back
  EXPECT_EQ(klGobFromHandle(data()->sniperCamera)->camera->enabled, 1u);
  EXPECT_EQ(scriptErrors(), "");
}

TEST_F(SniperRun, HydesPunchesReachTheCrateAndThirtySecondsLaterHeIsTheDoctor) {
  ASSERT_TRUE(startInLevel(2));
  drelLuaDoString("PUNCHES_TO_END = 1000");   // the workshop's end waits: his whole time is played
  KLGOB* doc = named("doc");
  KLGOB* hyde = named("hyde");
  ASSERT_TRUE(doc && hyde);
  // To the bench, the toast made, back from it, the plutonium in the right
  // hand and used.
  Recording r;
  auto add = [&r](int n, int key = -2) {
    for (int i = 0; i < n; i++) r.frame(kFrameUs / 1e6f, key);
  };
  add(30);
  add(30, kKeyUp);
  add(15);
  ASSERT_TRUE(play(r));
  frames(76);
  r = {};
  for (int key : {kNextItem, kLeftHand, kRightHand, kCombine}) {
    add(1, key);
    add(3);
  }
  ASSERT_TRUE(play(r));
  frames(150);
  // Back from the bench, where Hyde has room to grow.
  ASSERT_TRUE(walk({{0, 1.2f, 0}}));
  r = {};
  add(1, kNextItem);
  add(3);
  add(1, kRightHand);
  add(3);
  add(1, kRightHand);
  ASSERT_TRUE(play(r));
  frames(9);
  int transformed = 0;
  for (int i = 0; i < 120 && drelGetPlayMode() != PLAYMODE_HYDE; i++, transformed++) frames(1);
  ASSERT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  ASSERT_EQ(drelGetPlayerGob(), hyde);
  EXPECT_TRUE(klGobIsStasis(doc));
  EXPECT_EQ(hyde->record->hitPoints, 240);
  drelHydeData* h = drelHydeDataOf(hyde);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 300 && !(drelPlayerIsOnGround(hyde) && h->freeToAct); i++) frame();   // landed, grown
  EXPECT_EQ(h->growthPending, 0);

  // A jump of 15 against 30: its top, 3.75 up, in its thirtieth frame.
  const float z0 = hyde->position.z;
  Recording jump = held({kKeySpace}, 1);
  const Recording rest = held({}, 59);
  jump.bytes.insert(jump.bytes.end(), rest.bytes.begin(), rest.bytes.end());
  ASSERT_TRUE(play(jump));
  float top = 0;
  int topFrame = 0;
  for (int f = 1; f <= 60; f++) {
    frames(1);
    if (hyde->position.z - z0 > top) {
      top = hyde->position.z - z0;
      topFrame = f;
    }
  }
  EXPECT_NEAR(top, 3.75f, 0.02f);
  EXPECT_EQ(topFrame, 30);
  for (int i = 0; i < 300 && !(drelPlayerIsOnGround(hyde) && h->freeToAct); i++) frame();

  // Facing the crate to his west: quick punches cycle the combo.
  QuatFromEuler(&hyde->orientation, 1.5707963f, 0, 0);
  std::vector<int> combo;
  for (int i = 0; i < 5; i++) {
    frame({kShoot});
    combo.push_back(h->combo);
    for (int f = 0; f < 120 && !h->punchReady; f++) frame();
  }
  EXPECT_EQ(combo, (std::vector<int>{0, 1, 2, 3, 0}));
  EXPECT_GE(number("Save.punches"), 5) << hyde->position.x << " " << hyde->position.y;
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  // His thirty seconds of game time: the warning blink for the last five,
  // then the conversion, the Doctor the player once its animation ends.
  float played = 30 - h->lifeLeft;
  for (int i = 0; i < 30 * 40 && !h->lifeWarned; i++) {
    frames(1);
    played += ztGetDeltaT();
  }
  EXPECT_NEAR(played, 25, 0.04f);
  for (int i = 0; i < 30 * 10 && !h->converting; i++) {
    frames(1);
    played += ztGetDeltaT();
  }
  EXPECT_NEAR(played, 30, 0.04f);
  EXPECT_EQ(h->lifeWarned, 0);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
  for (int i = 0; i < 30 * 10 && drelGetPlayMode() != PLAYMODE_DOC; i++) frames(1);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_DOC);
  EXPECT_EQ(drelGetPlayerGob(), doc);
  EXPECT_TRUE(klGobIsStasis(hyde));
  EXPECT_EQ(doc->record->hitPoints, 240 / 4 + 10 > 60 ? 60 : 240 / 4 + 10);
  EXPECT_EQ(scriptErrors(), "");
}

}  // namespace
