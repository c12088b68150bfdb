// Max's tests on the game rig: Max (a body 2.1 high with his torso, head,
// arm and gun-hand slots, an animation of each id he and his arms play:
// moves, idles, aims, shots and overlays loop, the draws and throws play
// once in a quarter second, landing, damage, knockdown and the deaths
// once, key 12 in ANIM_KNOCKDOWN, 13 in ANIM_DIE), a small gun model for
// his guns, jetpacks and gauge, a frame of 1/60 s and the global clock
// driven along with the frames.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "drel/drelgametab.h"
#include "gamerig.h"
#include "tools/kindmodel.h"
#include "zent/zttime.h"

inline kmAnim maxAnim(int32_t id, float rate, uint32_t style, std::vector<kmKey> keys = {}) {
  kmAnim a;
  a.id = id;
  a.rate = rate;
  a.style = style;
  a.keys = std::move(keys);
  return a;
}

inline kmModel maxModel() {
  kmModel m;
  const kmColour suit = {0.55f, 0.3f, 0.2f}, skin = {0.9f, 0.7f, 0.55f};
  m.slots = {kmBox("MAX_TORSO", {-0.35f, -0.25f, 0}, {0.35f, 0.25f, 1.6f}, suit),
             kmBox("MAX_HEAD", {-0.15f, -0.15f, 1.6f}, {0.15f, 0.2f, 2.1f}, skin)};
  const char* arms[4] = {"MAX_ARMR1", "MAX_ARML1", "MAX_ARMR1_1", "MAX_ARML1_1"};
  for (int i = 0; i < 4; i++) {
    const float side = i % 2 ? -0.45f : 0.45f, z = i < 2 ? 1.4f : 1.0f;
    m.slots.push_back(kmBox(arms[i], {-0.08f, 0, -0.08f}, {0.08f, 0.45f, 0.08f}, suit));
    m.slots.back().at = {side, 0, z};
    m.slots.push_back(kmPoint("MAX_GUNHAND" + std::to_string(i + 1), {side, 0.5f, z}));
  }
  for (int32_t id = ANIM_RUNF; id <= ANIM_DNBR; id++) m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t id : {ANIM_DOWN, ANIM_READY0, ANIM_READY1, ANIM_READY2, ANIM_READY3, ANIM_READY4, ANIM_TURN,
                     ANIM_ACTION21})
    m.anims.push_back(maxAnim(id, 1, 0));
  for (int32_t i = 0; i < 4; i++) {
    m.anims.push_back(maxAnim(ANIM_ACTION00 + i, 4, 1));
    m.anims.push_back(maxAnim(ANIM_ACTION05 + i, 4, 1));
    m.anims.push_back(maxAnim(ANIM_ACTION11 + i, 1, 0));
    m.anims.push_back(maxAnim(ANIM_ACTION15 + i, 1, 0));
  }
  for (int32_t id : {ANIM_LAND, ANIM_DAMAGE0, ANIM_DAMAGE1, ANIM_ACTION19, ANIM_ACTION20})
    m.anims.push_back(maxAnim(id, 2, 1));
  m.anims.push_back(maxAnim(ANIM_KNOCKDOWN, 1, 1, {{0.3f, CUSTKEY_USER1}}));
  m.anims.push_back(maxAnim(ANIM_DIE, 1, 1, {{0.3f, CUSTKEY_USER2}}));
  return m;
}

inline kmModel maxGunModel() {
  kmModel m;
  m.slots = {kmBox("gun", {-0.06f, -0.1f, -0.06f}, {0.06f, 0.35f, 0.06f}, {0.2f, 0.2f, 0.22f})};
  for (int32_t id : {ANIM_HELD, ANIM_SHOOTING, ANIM_ACTION00, ANIM_ACTION04, ANIM_DISABLED})
    m.anims.push_back(maxAnim(id, 1, 0));
  return m;
}

class MaxRig : public GameRig {
 protected:
  float clock = 100;

  void SetUp() override {
    GameRig::SetUp();
    putModel("max", kmWrite(maxModel()));
    for (const char* gun : {"magnum", "uzi", "gatgun", "shotgun", "lasergatgun", "guidedrocket", "jetpack",
                            "jetpackatm"})
      putModel(gun, kmWrite(maxGunModel()));
    // The impact effect stands in no line of sight.
    kmModel ricochet = maxGunModel();
    ricochet.slots[0].solid = false;
    putModel("ricochet", kmWrite(ricochet));
    ztSetDeltaT(1.0f / 60);
    ztSetGlobalTime(clock);
  }
  void step(int n = 1) {
    for (int i = 0; i < n; i++) {
      clock += 1.0f / 60;
      ztSetGlobalTime(clock);
      frame();
    }
  }
};
