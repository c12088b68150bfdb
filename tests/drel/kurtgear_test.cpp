// Kurt's gear on Kurt made by the factory and run by his own think at
// 1/60 s a frame: the guns' intervals and rounds, hit-scan and fireball
// shots, the items he uses, holding and throwing, the cloak with its
// textures on a real OpenGL context, pick-ups, the HUD handles, the script
// rows, and the HUD numbers read back from the window.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/kinds/drelkurtgear.h"
#include "drel/drelluagame.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "glwindow.h"
#include "itemfix.h"
#include "kelm/klanim.h"
#include "kelm/klcamera.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klmodel.h"
#include "kelm/klphys.h"
#include "kelm/klquat.h"
#include "kelm/kltexture.h"
#include "tests/kelm/fontrig.h"
#include "tools/kindmodel.h"
#include "tools/modwrite.h"
#include "tools/texwrite.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"
#include "zent/zttexture.h"
#include "zent/zttime.h"

namespace {

const float kDt = 1.0f / 60;
constexpr int kW = 640, kH = 480;

struct Hit {
  std::string target;
  int amount, type, slot;
};
std::vector<Hit> hits;
void recordDamage(KLGOB* gob, KLGOB*, int amount, int type, int slot) {
  hits.push_back({gob->name, amount, type, slot});
}

// A model whose named slots show the textures given.
std::vector<uint8_t> textured(const kmModel& k, const std::vector<std::pair<std::string, std::string>>& skins) {
  mwModel m = kmBuild(k);
  for (auto& [slot, tex] : skins) {
    for (auto& s : m.slots)
      if (s.name == slot) s.texture = (int)m.textures.size();
    m.textures.push_back({tex});
  }
  return mwWriteModel(m);
}

kmAnim anim(int id, int style = 0, std::vector<kmKey> keys = {}) {
  kmAnim a;
  a.id = id;
  a.style = (uint32_t)style;
  a.keys = std::move(keys);
  return a;
}

class KurtGear : public ItemRig {
 protected:
  // One window for the whole suite, since the cloak tests read texture blends and the HUD tests
  // read pixels, and both need a live OpenGL context.
  static void SetUpTestSuite() { openGLWindow(kW, kH, 0, 0); }
  void SetUp() override {
    drelLuaUseGamePackage();
    ItemRig::SetUp();
    // The texture slot table is emptied before the texture module starts, so a slot's blend left
    // by one test cannot show up in the next.
    ztClearTextureSlots();
    klTextureInit();
    hits.clear();
    // The class ops start zeroed, so only onDamage is set, and every wallAt object then reports
    // its blows into hits instead of losing hit points.
    drelGobClass ops = {};
    ops.onDamage = recordDamage;
    ASSERT_TRUE(drelKindsClass(GOBCLASS_DESTRUCTABLE, ops));
    writeModels();
    ztSetDeltaT(kDt);
    KLGOB* floor = make("floor", 7777);   // he stands on it
    // The floor's model is created and loaded by hand, like each wall's, and kept on the rig's
    // held list.
    floor->model = klGobGMCreate("floor");
    held.push_back(floor->model->model);
    klGobGMGetModel(floor);
    kurt = make("kurt", OBJ_KURT);
    ASSERT_NE(kurt, nullptr);
    d = drelKurtDataOf(kurt);
    ASSERT_NE(d, nullptr);
    kurt->physics->gravityScale = 0;
    hud = guiObject("kurthud");
    panel = guiObject("hud");
    // The argument order is item HUD, sniper HUD, scope, shield gauge, ammo panel. The HUD-handle
    // test checks the first, second and fifth; panel here is the ammo panel whose stasis follows
    // the gun.
    drelKurtSetGuiGobs(kurt, hud, nullptr, nullptr, nullptr, panel);
    frame();   // the first think applies the save point
    glErrors();
  }
  // Both scenes are reset and the resources reinitialised before the base teardown; the game
  // package installed at the start of SetUp is dropped last.
  void TearDown() override {
    klSceneReset(scene);
    klSceneReset(gui);
    ztInitResources();
    ItemRig::TearDown();
    drelLuaSetGamePackage(nullptr);
  }

  // Geometry the tests rely on: KT_HANDL sits at y 0.5 and height 1.2, the wall is 1 thick so its
  // near face is at y - 0.5, and only the super chaingun has a textured barrel, which the cloak
  // test checks.
  static void writeModels() {
    for (const char* skin : {"kurtskin", "chuteskin", "barrelskin"})
      ASSERT_TRUE(twWrite(std::string("data/") + skin + ".tex", twSolid(twHeader{}, {255, 255, 255, 255})));
    kmModel k;
    k.slots = {kmBox("KT_BUTT", {-0.4f, -0.4f, 0}, {0.4f, 0.4f, 1}), kmPoint("KT_ROOT", {0, 0, 0}),
               kmPoint("KT_TORSO", {0, 0, 1.2f}), kmPoint("KT_FORER", {0.3f, 0.3f, 1.2f}),
               kmPoint("KT_HANDL", {-0.3f, 0.5f, 1.2f}), kmPoint("KT_HEAD", {0, 0, 1.8f})};
    // The throw animation carries a CUSTKEY_THROW key at 0.5; the ricochet gets ANIM_ACTION00 to
    // 05 so any of them can play.
    k.anims = {anim(ANIM_READY0), anim(ANIM_SHOOT), anim(ANIM_ACTION03, 1),
               anim(ANIM_THROW, 1, {{0.5f, CUSTKEY_THROW}})};
    putModel("kurt", textured(k, {{"KT_BUTT", "kurtskin"}}));
    kmModel chute;
    chute.slots = {kmBox("KT_CHUTEA", {-1, -1, 0}, {1, 1, 0.2f})};
    chute.anims = {anim(ANIM_CLOSE, 1), anim(ANIM_OPEN, 1)};
    putModel("chute", textured(chute, {{"KT_CHUTEA", "chuteskin"}}));
    for (const char* gun : {"chaingun", "schaingun", "fballgun"}) {
      kmModel g;
      g.slots = {kmBox("SCG_BARRELSM", {-0.05f, 0, -0.05f}, {0.05f, 0.4f, 0.05f})};
      g.anims = {anim(ANIM_HELD), anim(ANIM_SHOOTING), anim(ANIM_ENABLED)};
      putModel(gun, std::string(gun) == "schaingun" ? textured(g, {{"SCG_BARRELSM", "barrelskin"}}) : kmWrite(g));
    }
    kmModel r;
    r.slots = {kmPoint("spark", {0, 0, 0})};
    for (int a = ANIM_ACTION00; a <= ANIM_ACTION05; a++) r.anims.push_back(anim(a, 1));
    putModel("ricochet", kmWrite(r));
    kmModel shot;
    shot.slots = {kmBox("body", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})};
    shot.anims = {anim(ANIM_HELD)};
    putModel("lasershot2", kmWrite(shot));
    // Eight numbered HUD slots plus SLOT09, the slot where the gun icon hangs.
    kmModel h = hudModel(8);
    h.slots.push_back(kmPoint("SLOT09", {9, 0, 0}));
    putModel("kurthud", kmWrite(h));
    kmModel wall;
    wall.slots = {kmBox("wall", {-5, -0.5f, -5}, {5, 0.5f, 5})};
    putModel("wall", kmWrite(wall));
    // thinwall is 0.04 thick, thin enough to stand between his centre and his hand in the throw
    // test.
    wall.slots = {kmBox("wall", {-5, -0.02f, -5}, {5, 0.02f, 5})};
    putModel("thinwall", kmWrite(wall));
    // The floor's top face is at height 0 and spans 100 by 100, so he stands on it wherever the
    // tests move him.
    wall.slots = {kmBox("floor", {-50, -50, -1}, {50, 50, 0})};
    putModel("floor", kmWrite(wall));
  }

  // The game's frame: the ground probe, then the update.
  void frame() { GameRig::frame(true); }
  // An object in front of Kurt that records its damage; physics makes it
  // one the ray only marks, targetable one the cone picks.
  KLGOB* wallAt(const char* name, float y, bool physics = false, bool targetable = false) {
    KLGOB* g = make(name, 7777);
    g->model = klGobGMCreate("wall");
    held.push_back(g->model->model);
    klGobGMGetModel(g);
    // Walls stand on the y axis in front of him, centred at x 0, so a shot along +y meets the face
    // at y - 0.5.
    g->position = {0, y, 0};
    if (physics) {
      g->physics = klGobPhysicsCreate();
      g->physics->gravityScale = 0;
    }
    drelGobSetClass(g, GOBCLASS_DESTRUCTABLE);
    drelGobSetDamageFilter(g, 0xffff);
    drelGobSetTargetable(g, targetable);
    drelGobSetBullseye(g, 1);
    return g;
  }
  // Frames with the shoot intent held.
  void shooting(int n) {
    // The intent is set again before every frame, so each frame counts as one of held fire
    // whatever the think does with the flag.
    for (int i = 0; i < n; i++) {
      d->shootIntent = 1;
      frame();
    }
  }
  int blendOf(KLGOB* g, const char* slot) {
    // The blend is read from the texture bound to that slot in the object's model data, which is
    // where the cloak switches between additive and opaque.
    klModelData* md = klGobGMGetModel(g);
    return klTextureGetBlend(md->slotTextures[klGobGMGetSltIndexByName(g, slot)]);
  }
  // Index 0 is the chaingun, 1 the super chaingun and 2 the fireball gun, by the models SetUp
  // checks them against.
  KLGOB* gunObject(int gun) { return klGobFromHandle(d->guns[gun]); }
  KLGOB* ricochet() { return klGobFromHandle(d->ricochet); }
  // Returns an empty string when any link is missing, so an absent icon compares as "".
  static std::string modelOf(KLGOB* g) { return g && g->model && g->model->model ? g->model->model->name : ""; }

  KLGOB* kurt = nullptr;
  drelKurtData* d = nullptr;
  KLGOB* hud = nullptr;
  KLGOB* panel = nullptr;
};

TEST_F(KurtGear, GunsFireAtTheirIntervalsAndTheSuperChaingunSpendsTwoRounds) {
  wallAt("wall", 10);
  std::vector<int> frames;
  // A chaingun shot lands on frames 1, 8, 15 and 22, one every seventh frame at 1/60 s.
  for (int f = 1; f <= 22; f++) {
    const size_t before = hits.size();
    shooting(1);
    if (hits.size() > before) frames.push_back(f);
  }
  EXPECT_EQ(frames, (std::vector<int>{1, 8, 15, 22}));
  for (const Hit& h : hits) {
    EXPECT_EQ(h.amount, 2);
    EXPECT_EQ(h.type, DAMAGE_GOODGUY);
  }
  // Both the intent and the hold are cleared so the shoot animation can stop and the gun returns
  // to its held pose.
  d->shootIntent = 0;
  d->shootHold = 0;
  frame();
  EXPECT_FALSE(klAnimIsPlaying(kurt, ANIM_SHOOT));
  EXPECT_TRUE(klAnimIsPlaying(gunObject(0), ANIM_HELD));

  drelKurtSetGun(kurt, 1);
  // Zeroing the timer lets the new gun fire on its first frame instead of waiting out the
  // chaingun's interval.
  d->shotTimer = 0;
  hits.clear();
  EXPECT_EQ(d->ammo, 500);
  // Sixty-one held frames spend 18 of the 500 rounds and land nine hits of 5, two rounds a shot;
  // after sixty frames the count stands at 483.
  shooting(60);
  EXPECT_EQ(d->ammo, 483);
  shooting(1);
  EXPECT_EQ(d->ammo, 482);
  ASSERT_EQ(hits.size(), 9u);
  EXPECT_EQ(hits[0].amount, 5);
  EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_SHOOT));
  EXPECT_TRUE(klAnimIsPlaying(gunObject(1), ANIM_SHOOTING));
}

TEST_F(KurtGear, HundredFireballRoundsGiveNinetyNineFireballsThenAChaingunShot) {
  // Counts the spawned shots of type 431 through his OnSpawn event.
  run("fireballs = 0\n"
      "setEvent(kurt, 'OnSpawn', function(k, shot) if gobType(shot) == 431 then fireballs = fireballs + 1 end end)");
  wallAt("wall", 200);   // out of reach of the fireballs' one second
  drelKurtSetGun(kurt, 2);
  EXPECT_EQ(d->ammo, 100);
  int shots = 0;
  // Fires until the gun falls back to the chaingun; the 2000-frame cap ends the test if it never
  // runs dry.
  while (d->gun == 2 && shots < 2000) {
    shooting(1);
    shots++;
  }
  run("result = fireballs");
  EXPECT_EQ(number("result"), 99);
  EXPECT_EQ(d->gun, 0);
  // Running dry puts the fireball gun in stasis, brings the chaingun out and hides the ammo panel.
  EXPECT_TRUE(klGobIsStasis(gunObject(2)));
  EXPECT_FALSE(klGobIsStasis(gunObject(0)));
  EXPECT_TRUE(klGobIsStasis(panel));
}

TEST_F(KurtGear, RayHitsHurtOnlyWhatHasNoPhysicsAndTheRicochetSitsOffTheSurface) {
  struct Case {
    int gun;
    bool physics, targetable;
    int damage;
  } cases[] = {{0, false, false, 2}, {1, false, false, 5}, {0, true, false, 0}, {1, true, true, 5}};
  for (const Case& c : cases) {
    // The trace code packs the case, e.g. 12 is the super chaingun at a wall with physics.
    SCOPED_TRACE(c.gun * 10 + c.physics * 2 + c.targetable);
    KLGOB* w = wallAt("wall", 10, c.physics, c.targetable);
    drelKurtSetGun(kurt, c.gun);
    hits.clear();
    d->shotTimer = 0;
    shooting(1);
    ASSERT_EQ(hits.size(), c.damage ? 1u : 0u);
    if (c.damage) {
      EXPECT_EQ(hits[0].amount, c.damage);
      // A targetable wall is hit with slot -1, a plain one with slot 0.
      EXPECT_EQ(hits[0].slot, c.targetable ? -1 : 0);
    }
    KLGOB* fx = ricochet();
    ASSERT_NE(fx, nullptr);
    if (!c.targetable) {
      EXPECT_NEAR(fx->position.y, 10 - 0.5f - 0.1f, 1e-4f);   // the near face, 0.1 off it
    }
    // The wall goes and a frame runs so the next case's wall is the only thing in front.
    klGobDelete(w);
    frame();
  }
}

TEST_F(KurtGear, SelectingGunsAddsRoundsCapsThemAndReadsAStrayGunAsTheChaingun) {
  // Selecting gun 1 hangs a new icon of its model at SLOT09, shows the ammo panel and swaps which
  // gun object is in stasis.
  drelKurtSetGun(kurt, 1);
  KLGOB* icon = klGobFromHandle(d->gunIcon);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(modelOf(icon), "schaingun");
  EXPECT_EQ(icon->parent, hud->handle);
  EXPECT_EQ(icon->parentSlot, klGobGMGetSltIndexByName(hud, "SLOT09"));
  EXPECT_TRUE(klAnimIsPlaying(icon, ANIM_ENABLED));
  EXPECT_FALSE(klGobIsStasis(panel));
  EXPECT_FALSE(klGobIsStasis(gunObject(1)));
  EXPECT_TRUE(klGobIsStasis(gunObject(0)));
  // Selecting the same gun again adds another 500 rounds and replaces the icon.
  drelKurtSetGun(kurt, 1);
  EXPECT_EQ(d->ammo, 1000);
  EXPECT_TRUE(icon->flags & KLGOB_DELETED);   // a new icon each time
  // 32600 plus 500 would pass DREL_KURT_AMMO_MAX, so the count is clamped to it.
  d->ammo = 32600;
  drelKurtSetGun(kurt, 1);
  EXPECT_EQ(d->ammo, DREL_KURT_AMMO_MAX);
  drelKurtSetGun(kurt, 2);
  EXPECT_EQ(d->ammo, 100);   // another gun starts afresh
  EXPECT_EQ(modelOf(klGobFromHandle(d->gunIcon)), "fballgun");
  // An out-of-range gun falls back to the chaingun, with no icon and the panel hidden.
  drelKurtSetGun(kurt, 7);
  EXPECT_EQ(d->gun, 0);
  EXPECT_EQ(klGobFromHandle(d->gunIcon), nullptr);
  EXPECT_TRUE(klGobIsStasis(panel));
  d->gun = -3;   // as a spoiled save might leave it
  wallAt("wall", 10);
  // The stray gun fires as the chaingun, 2 damage, and is reset to 0.
  shooting(1);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].amount, 2);
  EXPECT_EQ(d->gun, 0);
}

TEST_F(KurtGear, UsingEachItem) {
  struct Case {
    int type, hpBefore, result, hpAfter, gun;
  } cases[] = {
      {OBJ_APPLE, 60, 1, 85, 0}, {OBJ_APPLE, 100, 1, 100, 0}, {OBJ_HAM, 70, 1, 100, 0},
      // Above the cap (a script's hitpoints) a heal brings them down to it.
      {OBJ_APPLE, 120, 1, 100, 0}, {OBJ_HAM, 120, 1, 100, 0},
      {OBJ_SUPERCHAINGUN, 100, 1, 100, 1}, {OBJ_FIREBALLCHAINGUN, 100, 1, 100, 2}, {OBJ_MAGNUM, 100, 1, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The chaingun is restored before each case so the gun column shows only what this item chose.
    drelKurtSetGun(kurt, 0);
    kurt->record->hitPoints = (uint16_t)c.hpBefore;
    EXPECT_EQ(drelKurtUseItem(kurt, c.type), c.result);
    EXPECT_EQ(drelGetHitpoints(kurt), c.hpAfter);
    EXPECT_EQ(d->gun, c.gun);
  }
  EXPECT_EQ(drelKurtUseItem(kurt, OBJ_CLOAK), 1);
  // Thirty seconds of cloak; a second cloak returns 0 while the first still runs.
  EXPECT_EQ(d->cloakLeft, 30.0f);
  EXPECT_EQ(drelKurtUseItem(kurt, OBJ_CLOAK), 0);   // kept while cloaked
  EXPECT_EQ(drelKurtUseItem(nullptr, OBJ_APPLE), 0);

  // Throwables are held, not used up; one at a time.
  struct Throwable {
    int item, kind;
  } throwables[] = {{OBJ_GRENADEITEM, OBJ_GRENADE}, {OBJ_DECOYITEM, 424}, {OBJ_BLACKHOLE, 422}};
  for (const Throwable& t : throwables) {
    SCOPED_TRACE(t.item);
    // Each round starts with the hands free: any held object deleted, the flag reset, and a frame
    // run so the deletion takes effect.
    d->freeToAct = 1;
    klGobDelete(klGobFromHandle(d->held));
    d->held = KLGOB_NONE;
    frame();
    // A throwable returns 0 since it is not spent on use; it is made, hung at the hand slot, and
    // the throw animation takes over.
    EXPECT_EQ(drelKurtUseItem(kurt, t.item), 0);
    KLGOB* h = klGobFromHandle(d->held);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(drelGetGobType(h), t.kind);
    EXPECT_EQ(h->parent, kurt->handle);
    EXPECT_EQ(h->parentSlot, d->handSlot);
    EXPECT_TRUE(klAnimIsPlaying(kurt, ANIM_THROW));
    EXPECT_EQ(d->freeToAct, 0);
    const klGobHandle first = d->held;
    // With freeToAct forced back on, a second use while holding still keeps the same object.
    d->freeToAct = 1;
    drelKurtUseItem(kurt, t.item);
    EXPECT_EQ(d->held, first);   // holds nothing new while holding
  }
}

TEST_F(KurtGear, AThrowLeavesTheHandOrHisCentreWhenAWallIsBetween) {
  for (bool wall : {false, true}) {
    SCOPED_TRACE(wall);
    // Two grenades each round, so one is left once the throw spends the other.
    drelInventoryAdd(&d->items, OBJ_GRENADEITEM, 2);
    d->freeToAct = 1;
    ASSERT_EQ(drelKurtUseItem(kurt, OBJ_GRENADEITEM), 0);
    // A frame places the held grenade at the hand before its position is read.
    frame();
    KLGOB* h = klGobFromHandle(d->held);
    ASSERT_NE(h, nullptr);
    KLGOB* w = nullptr;
    if (wall) {   // a thin wall between his centre and his hand
      w = make("between", 7777);
      w->model = klGobGMCreate("thinwall");
      held.push_back(w->model->model);
      // At y 0.3 the wall crosses the line from his centre (y 0) to the hand (y 0.5), so the throw
      // starts from the centre instead.
      const fvector at = {0, 0.3f, 0};
      const quaternion q = {1, 0, 0, 0};
      klGobSetTransform(w, &at, &q);
      klGobGMGetModel(w);
      frame();
    }
    const fvector hand = h->position;
    // The pending flag stands in for the animation's throw key, which drelKurtThrow acts on.
    d->throwPending = 1;
    drelKurtThrow(kurt);
    EXPECT_EQ(d->throwPending, 0);
    EXPECT_EQ(d->held, KLGOB_NONE);
    EXPECT_EQ(h->parent, KLGOB_NONE);
    EXPECT_EQ(h->model->transparency, 1.0f);
    // His centre is taken as his position raised 1.0.
    const fvector centre = {kurt->position.x, kurt->position.y, kurt->position.z + 1.0f};
    const fvector want = wall ? centre : hand;
    EXPECT_NEAR(h->position.x, want.x, 1e-4f);
    EXPECT_NEAR(h->position.y, want.y, 1e-4f);
    EXPECT_NEAR(h->position.z, want.z, 1e-4f);
    EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_GRENADEITEM), 1);
    klGobDelete(h);
    klGobDelete(w);
    // Leftover grenades are removed so each round starts from the same count.
    drelInventoryRemoveType(&d->items, OBJ_GRENADEITEM, 5);
    frame();
  }
  // The last one calls OnOutOfAmmo; a black hole is remembered for the abort.
  run("outOf = 0\nsetEvent(kurt, 'OnOutOfAmmo', function(k, t) outOf = t end)");
  drelInventoryAdd(&d->items, OBJ_BLACKHOLE, 1);
  d->freeToAct = 1;
  drelKurtUseItem(kurt, OBJ_BLACKHOLE);
  KLGOB* hole = klGobFromHandle(d->held);
  ASSERT_NE(hole, nullptr);
  d->throwPending = 1;
  drelKurtThrow(kurt);
  run("result = outOf");
  EXPECT_EQ(number("result"), OBJ_BLACKHOLE);
  // The thrown hole's handle is kept so drelKurtAbortBlackhole can find it and mark its bullet
  // data inactive.
  EXPECT_EQ(d->blackHole, hole->handle);
  drelKurtAbortBlackhole(kurt);
  EXPECT_FALSE(static_cast<drelBulletData*>(hole->record->classData)->active);
  // Nothing held: only the pending flag goes.
  d->throwPending = 1;
  drelKurtThrow(kurt);
  EXPECT_EQ(d->throwPending, 0);
}

TEST_F(KurtGear, TheCloakWarnsAtTwentyFiveSecondsEndsAtThirtyAndHidesHimFromTheEnemies) {
  KLGOB* chute = klGobFromHandle(d->chute);
  ASSERT_NE(chute, nullptr);
  // He is set as the AI target first so the check shows the cloak clearing it.
  drelSetAITargetGob(kurt);
  ASSERT_EQ(drelKurtUseItem(kurt, OBJ_CLOAK), 1);
  EXPECT_EQ(blendOf(kurt, "KT_BUTT"), ZT_BLEND_ADDITIVE);
  EXPECT_EQ(blendOf(chute, "KT_CHUTEA"), ZT_BLEND_ADDITIVE);
  EXPECT_EQ(blendOf(gunObject(1), "SCG_BARRELSM"), ZT_BLEND_ADDITIVE);
  EXPECT_FALSE(kurt->model->flags & KL_INST_CASTS_SHADOWS);
  EXPECT_FALSE(chute->model->flags & KL_INST_CASTS_SHADOWS);
  EXPECT_EQ(drelKurtIsCloaked(kurt), 1);
  EXPECT_EQ(drelGetAITargetGob(), nullptr);
  // A shot shows him for a second.
  shooting(1);
  d->shootIntent = 0;
  EXPECT_EQ(drelGetAITargetGob(), kurt);
  for (int i = 0; i < 61; i++) frame();
  EXPECT_EQ(drelGetAITargetGob(), nullptr);
  const uint32_t blinkBits = DREL_GOBF_BLINKCOUNT;
  // f counts frames since the cloak: one shot plus 61.
  int f = 62;
  // No blinking up to frame 1498; two more frames reach 1500, the 25 s mark, where the warning
  // blink starts.
  for (; f < 25 * 60 - 1; f++) frame();
  EXPECT_EQ(kurt->record->flags & blinkBits, 0u);
  frame();
  frame();
  EXPECT_NE(kurt->record->flags & blinkBits, 0u);   // 5 s left
  EXPECT_EQ(d->cloakWarned, 1);
  // Running to frame 1801, past the 1800 of 30 s, ends the cloak: opaque textures, shadows back,
  // target again.
  for (f += 2; f < 30 * 60 + 1; f++) frame();
  EXPECT_EQ(d->cloakLeft, 0.0f);
  EXPECT_EQ(kurt->record->flags & blinkBits, 0u);
  EXPECT_EQ(blendOf(kurt, "KT_BUTT"), ZT_BLEND_OPAQUE);
  EXPECT_EQ(blendOf(chute, "KT_CHUTEA"), ZT_BLEND_OPAQUE);
  EXPECT_EQ(blendOf(gunObject(1), "SCG_BARRELSM"), ZT_BLEND_OPAQUE);
  EXPECT_TRUE(kurt->model->flags & KL_INST_CASTS_SHADOWS);
  EXPECT_EQ(drelGetAITargetGob(), kurt);
  // A silent decloak of an uncloaked Kurt changes nothing.
  drelKurtDecloak(kurt, 1);
  EXPECT_EQ(d->cloakLeft, 0.0f);
}

TEST_F(KurtGear, TheCloaksLookComesBackWithALoad) {
  for (bool cloaked : {true, false}) {
    SCOPED_TRACE(cloaked);
    if (cloaked) drelKurtCloak(kurt);
    auto block = memoryWrite([&](klSaveStream* s) { drelKurtSaveState(kurt, s); });
    ASSERT_EQ(block.size(), (size_t)DREL_KURT_SAVE_SIZE);
    // The textures are shared: another Kurt may have left them either way.
    drelKurtSetSlotBlend(kurt, klGobGMGetSltIndexByName(kurt, "KT_BUTT"), cloaked ? 0 : 2);
    // The shadow flag is the model instance's, loaded with it before this
    // block: the block leaves it as it finds it.
    klGobGMCastShadows(kurt, 1);
    klSaveStream* s = klSaveOpenMemory(block.data(), block.size());
    drelKurtLoadState(kurt, s);
    klSaveClose(s);
    // The data pointer is fetched anew after the load; the checks and the decloak below use it.
    d = drelKurtDataOf(kurt);
    ASSERT_NE(d, nullptr);
    // The blend follows the saved cloak state, not the one set just before the load, and the
    // shadow flag stays as set.
    EXPECT_EQ(blendOf(kurt, "KT_BUTT"), cloaked ? ZT_BLEND_ADDITIVE : ZT_BLEND_OPAQUE);
    EXPECT_EQ(blendOf(gunObject(1), "SCG_BARRELSM"), cloaked ? ZT_BLEND_ADDITIVE : ZT_BLEND_OPAQUE);
    EXPECT_NE(kurt->model->flags & KL_INST_CASTS_SHADOWS, 0);
    // A silent decloak leaves the next round starting uncloaked.
    drelKurtDecloak(kurt, 1);
  }
}

TEST_F(KurtGear, PickUpsWithinReach) {
  run("picked = 0\nsetEvent(kurt, 'OnPickedUp', function(k, t) picked = picked + 1 lastPicked = t end)");
  // Items are placed along y from him at the given distance.
  auto item = [&](int type, float y) {
    KLGOB* g = make(nullptr, type);
    g->position = {kurt->position.x, kurt->position.y + y, kurt->position.z};
    return g;
  };
  kurt->record->hitPoints = 50;
  // Reach lies between 1.4 and 1.6: only the near apple is taken, and used at once, 50 to 75 hit
  // points.
  KLGOB* far = item(OBJ_APPLE, 1.6f);
  KLGOB* near = item(OBJ_APPLE, 1.4f);
  frame();
  EXPECT_EQ(drelGetHitpoints(kurt), 75);   // used at once
  EXPECT_TRUE(drelItemIsPicked(near));
  EXPECT_FALSE(drelItemIsPicked(far));
  KLGOB* grenades = item(OBJ_GRENADEITEM, 1.0f);
  KLGOB* sniper = item(OBJ_SNIPERGRENADEITEM, -1.0f);
  frame();
  // A picked grenade stack gives 5; the sniper grenades go to the sniper list.
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_GRENADEITEM), 5);
  EXPECT_EQ(drelInventoryCountOf(&d->sniperItems, OBJ_SNIPERGRENADEITEM), 5);
  EXPECT_TRUE(drelItemIsPicked(grenades));
  EXPECT_TRUE(drelItemIsPicked(sniper));
  EXPECT_EQ(number("picked"), 2);   // not for the apple
  // A full inventory still stacks; a new type stays where it lies and is
  // offered again every frame.
  for (int t : {OBJ_APPLE, OBJ_HAM, OBJ_BLACKHOLE, OBJ_DECOYITEM, OBJ_SUPERCHAINGUN, OBJ_FIREBALLCHAINGUN, OBJ_MAGNUM})
    drelInventoryAdd(&d->items, t, 1);
  ASSERT_NE(drelInventoryTypeAt(&d->items, 7), 0);
  KLGOB* more = item(OBJ_GRENADEITEM, 0.5f);
  frame();
  EXPECT_TRUE(drelItemIsPicked(more));
  // A full list still stacks a type it holds: 5 to 10.
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_GRENADEITEM), 10);
  run("picked = 0");
  // A new type finds no slot: the cloak stays and OnPickedUp fires on each of the three frames.
  KLGOB* cloak = item(OBJ_CLOAK, 0.5f);
  for (int i = 0; i < 3; i++) frame();
  EXPECT_FALSE(drelItemIsPicked(cloak));
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_CLOAK), 0);
  EXPECT_EQ(number("picked"), 3);
  EXPECT_EQ(number("lastPicked"), OBJ_CLOAK);
  // Not when dead.
  d->dead = 1;
  KLGOB* ham = item(OBJ_HAM, 0.2f);
  frame();
  EXPECT_FALSE(drelItemIsPicked(ham));
}

TEST_F(KurtGear, TheHudHandlesAndTheShieldGaugesRecord) {
  KLGOB* sniperHud = guiObject("hud");
  // A plain object without a record; naming it the shield gauge gives it class GOBCLASS_KURTHUD.
  KLGOB* gauge = klGobCreate("gauge");
  klGobAttach(gui, nullptr, gauge, -1);
  ASSERT_FALSE(drelGobHasRecord(gauge));
  drelKurtSetGuiGobs(kurt, hud, sniperHud, nullptr, gauge, nullptr);
  EXPECT_EQ(d->items.hud, hud->handle);
  EXPECT_EQ(d->sniperItems.hud, sniperHud->handle);
  EXPECT_EQ(d->scope, KLGOB_NONE);
  EXPECT_EQ(d->ammoPanel, KLGOB_NONE);
  EXPECT_EQ(d->shieldGauge, gauge->handle);
  EXPECT_EQ(drelGobClassId(gauge), GOBCLASS_KURTHUD);
  drelKurtSetGun(kurt, 1);   // no panel: nothing to show
  EXPECT_EQ(d->ammo, 500);
}

TEST_F(KurtGear, RemovingItems) {
  // Returns 1 when none of the type is left, whether absent or just spent, and 0 while some remain
  // or the count is unlimited.
  EXPECT_EQ(drelKurtRemoveItem(kurt, OBJ_HAM, 1), 1);   // none there
  drelInventoryAdd(&d->items, OBJ_GRENADEITEM, 3);
  EXPECT_EQ(drelKurtRemoveItem(kurt, OBJ_GRENADEITEM, 2), 0);
  EXPECT_EQ(drelKurtRemoveItem(kurt, OBJ_GRENADEITEM, 1), 1);
  drelInventoryAdd(&d->items, OBJ_DECOYITEM, -1);   // unlimited
  EXPECT_EQ(drelKurtRemoveItem(kurt, OBJ_DECOYITEM, 1), 0);
  EXPECT_EQ(drelInventoryCountOf(&d->items, OBJ_DECOYITEM), -1);
  EXPECT_EQ(drelKurtRemoveItem(nullptr, OBJ_HAM, 1), 0);
}

// The script rows through the host: a live Kurt, nil, and an object gone.
TEST_F(KurtGear, TheScriptRowsTakeLiveNilAndStaleObjects) {
  run("gone = create('gone', 7777)");
  KLGOB* gone = gob("gone");
  ASSERT_NE(gone, nullptr);
  klGobDelete(gone);
  frame();
  // Nil or a deleted object clear a Kurt's handles, as nil for the item HUD and gone for the gauge
  // show; calls naming nil or gone as Kurt change nothing.
  run("drelKurtSetGuiGobs(kurt, nil, nil, nil, gone, nil)\n"
      "drelKurtSetGuiGobs(nil, kurt, kurt, kurt, kurt, kurt)\n"
      "drelKurtSetGuiGobs(gone, kurt, kurt, kurt, kurt, kurt)\n"
      "removed = drelKurtRemoveItem(kurt, OBJ_HAM, 1)\n"
      "removedNil = drelKurtRemoveItem(nil, OBJ_HAM, 1)\n"
      "removedGone = drelKurtRemoveItem(gone, OBJ_HAM, 1)\n"
      "cloaked = drelKurtIsCloaked(kurt)\n"
      "cloakedNil = drelKurtIsCloaked(nil)\n"
      "cloakedGone = drelKurtIsCloaked(gone)\n"
      "drelKurtDecloak(nil, 0) drelKurtDecloak(gone, 0) drelKurtDecloak(kurt, 1)\n"
      "drelKurtAbortBlackhole(nil) drelKurtAbortBlackhole(gone) drelKurtAbortBlackhole(kurt)\n");
  // An empty console means no row raised a script error.
  EXPECT_EQ(consoleText(), "");
  EXPECT_EQ(d->items.hud, KLGOB_NONE);
  EXPECT_EQ(d->shieldGauge, KLGOB_NONE);
  EXPECT_EQ(number("removed"), 1);
  EXPECT_EQ(number("removedNil"), 0);
  EXPECT_EQ(number("removedGone"), 0);
  EXPECT_EQ(number("cloaked"), 0);
  EXPECT_EQ(number("cloakedNil"), 0);
  EXPECT_EQ(number("cloakedGone"), 0);
  drelKurtCloak(kurt);
  run("cloaked = drelKurtIsCloaked(kurt)");
  EXPECT_EQ(number("cloaked"), 1);
  run("drelKurtDecloak(kurt, 0)\ncloaked = drelKurtIsCloaked(kurt)");
  EXPECT_EQ(number("cloaked"), 0);
}

// The HUD numbers on the window: a pattern font whose cell of each code is
// a colour of its own, so a pixel names the digit and the tint drawn.
class KurtHud : public KurtGear {
 protected:
  void SetUp() override {
    KurtGear::SetUp();
    // The pattern font gives each code a cell colour of its own, so a sampled pixel names the
    // glyph drawn there.
    writePatternFont("font");
    font = klFontCreate("font", 16, 16);
    ASSERT_NE(font, nullptr);
    drelDialogInit();
  }
  void TearDown() override {
    klFontFree(font);
    KurtGear::TearDown();
  }
  // Maps fractions of the window to a pixel, flipping y into the read-back rows.
  static Rgba px(float x, float y) { return readPixel((int)(x * kW), kH - 1 - (int)(y * kH)); }
  // The cell colour of code times the tint, within rounding.
  static bool tinted(float x, float y, int code, float r, float g, float b) {
    const Rgba p = px(x, y);
    const auto c = fwCellColour(code);
    // Each channel may differ from the cell colour times the tint by up to 2 for rounding.
    return std::abs(p.r - c[0] * r) <= 2 && std::abs(p.g - c[1] * g) <= 2 && std::abs(p.b - c[2] * b) <= 2;
  }
  static bool black(float x, float y) {
    const Rgba p = px(x, y);
    return p.r == 0 && p.g == 0 && p.b == 0;
  }
  void draw() {
    beginFontFrame();
    drelKurtDrawHud(kurt);
  }
  klFont* font = nullptr;
};

TEST_F(KurtHud, NumbersAtTheirPlacesInTheirColours) {
  kurt->record->hitPoints = 7;
  drelInventoryAdd(&d->items, OBJ_GRENADEITEM, 3);
  drelInventoryAdd(&d->items, OBJ_HAM, 1);
  drelInventoryAdd(&d->items, OBJ_DECOYITEM, 4);
  drelKurtSetGun(kurt, 2);
  d->ammo = 9;
  draw();
  const float w = klFontTextWidth(font, "7");
  // The hitpoints in gold.
  EXPECT_TRUE(tinted(0.915f - w * 0.027f + 0.005f, 0.849f + 0.005f, '7', 1.0f, 0.84f, 0.33f));
  // Counts above 1 in red by slot, none for the ham of slot 1.
  EXPECT_TRUE(tinted(0.735f + 0.005f, 0.875f + 0.005f, '3', 0.83f, 0.14f, 0.23f));
  EXPECT_TRUE(black(0.735f - 0.0995f + 0.005f, 0.875f + 0.005f));
  EXPECT_TRUE(tinted(0.735f - 0.0995f * 2 + 0.005f, 0.875f + 0.005f, '4', 0.83f, 0.14f, 0.23f));
  // The special gun's rounds.
  EXPECT_TRUE(tinted(0.9f - klFontTextWidth(font, "9") * 0.02f + 0.005f, 0.745f + 0.005f, '9', 0.83f, 0.14f,
                     0.23f));
  // The chaingun shows no rounds.
  drelKurtSetGun(kurt, 0);
  draw();
  EXPECT_TRUE(black(0.9f - w * 0.02f + 0.005f, 0.745f + 0.005f));
  // The HUD in stasis: nothing at all.
  klGobEnterStasis(hud);
  draw();
  for (float x = 0.0f; x < 1.0f; x += 0.01f)
    for (float y = 0.0f; y < 1.0f; y += 0.01f) ASSERT_TRUE(black(x, y)) << x << " " << y;
}

TEST_F(KurtHud, SniperNumbersAndTheMagnification) {
  KLGOB* sniperHud = guiObject("hud");
  // Only the sniper HUD is given, so the sniper numbers are drawn.
  drelKurtSetGuiGobs(kurt, nullptr, sniperHud, nullptr, nullptr, nullptr);
  drelInventoryAdd(&d->sniperItems, OBJ_SNIPERGRENADEITEM, 5);
  drelInventorySelect(&d->sniperItems, 1);   // slot 0: the unlimited bullets, no count
  kurt->record->hitPoints = 8;
  KLGOB* camera = make("cam", 111);
  ASSERT_NE(camera->camera, nullptr);
  camera->camera->fov = 30;
  // The HUD reads the magnification from this camera's field of view.
  drelScene.cameraObject = camera->handle;
  draw();
  EXPECT_TRUE(tinted(0.883f - klFontTextWidth(font, "8") * 0.027f + 0.005f, 0.865f + 0.005f, '8', 1.0f, 0.84f,
                     0.33f));
  EXPECT_TRUE(tinted(0.125f - klFontTextWidth(font, "5") * 0.021f + 0.005f, 0.847f + 0.005f, '5', 1.0f, 0.43f,
                     0.53f));
  // "x2.0": its first cell is the x.
  EXPECT_TRUE(tinted(0.73f - klFontTextWidth(font, "x2.0") * 0.02f + 0.005f, 0.155f + 0.005f, 'x', 1.0f, 0.43f,
                     0.53f));
  // The zoom's two ends: "x75.0" and "x1.0", by their second cell.
  for (auto [fov, text] : {std::pair<float, const char*>{0.8f, "x75.0"}, {60.0f, "x1.0"}}) {
    camera->camera->fov = fov;
    draw();
    // Adding 0.04 moves the sample from the x into the second cell.
    const float x = 0.73f - klFontTextWidth(font, text) * 0.02f + 0.04f + 0.005f;
    EXPECT_TRUE(tinted(x, 0.155f + 0.005f, text[1], 1.0f, 0.43f, 0.53f)) << text;
  }
}

}  // namespace
