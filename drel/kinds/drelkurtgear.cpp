/*
 * Kurt's gear, run from his think: his guns and shots, the throwables he holds and throws, the
 * timed cloak, picking up and using items, and the numbers on his HUD. Every entry point fetches
 * drelKurtData anew and returns at once for anything that is not Kurt. Script events can run in
 * the middle of a step, so the code fetches the data again afterwards and stops if Kurt is gone. A
 * shot sets the reveal timer, so firing briefly cancels the cloak's effect on drelKurtIsCloaked.
 * Ray and wall tests share one filter, which passes over Kurt's own objects.
 */
#include "drel/kinds/drelkurtgear.h"

#include <algorithm>
#include <cstdio>

#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/drelhealth.h"
#include "drel/kinds/drelitem.h"
#include "drel/drelkinds.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/kinds/drelplayer.h"
#include "drel/drelscript.h"
#include "kelm/klanim.h"
#include "kelm/klbump.h"
#include "kelm/klcamera.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgobgm.h"
#include "kelm/klgobsnd.h"
#include "kelm/klmodel.h"
#include "kelm/klphys.h"
#include "kelm/klray.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "zent/ztres.h"
#include "zent/ztstate.h"
#include "zent/ztvideo.h"

// drelKurtSetGun and drelKurtShoot check gun indices against the row count, and then use them to
// index d->guns. The two counts must therefore agree.
static_assert((int)DREL_KURT_GUN_ROWS == (int)DREL_KURT_GUNS, "a gun row for each gun of Kurt's data");

namespace {

// Each shot is broadcast as a sound within this radius.
const float kHearRadius = 50.0f;
// Seconds after a shot during which the cloak does not hide him.
const float kRevealTime = 1.0f;
const float kCloakTime = 30.0f;
// The blink warning starts when this many seconds of cloak remain.
const float kCloakWarning = 5.0f;
// Items within this distance of his position are picked up.
const float kPickUpReach = 1.5f;
// Length of a hit-scan ray, measured from his bullseye height.
const float kShotRange = 100.0f;
const float kHalfInterval = 0.055f;   // the super chaingun spends its second round here

struct Colour {
  float r, g, b;
};
// Gold is used for hitpoints, red for item counts and special ammo, and pink for the current
// sniper item.
const Colour kHudGold = {1.0f, 0.84f, 0.33f};
const Colour kHudRed = {0.83f, 0.14f, 0.23f};
const Colour kHudPink = {1.0f, 0.43f, 0.53f};

// The slots the cloak turns additive, on Kurt, his chute and his super chaingun.
const char* const kCloakSlots[3] = {"KT_BUTT", "KT_CHUTEA", "SCG_BARRELSM"};

// Resolves a handle and treats objects flagged as deleted as gone.
KLGOB* live(klGobHandle h) {
  KLGOB* g = klGobFromHandle(h);
  return g && !(g->flags & KLGOB_DELETED) ? g : nullptr;
}

klGobHandle handleOf(KLGOB* g) { return g ? klGobGetHandle(g) : KLGOB_NONE; }

// Scans the table up to its zero-type row. An unknown type gets that final row, so its use and
// result still apply.
const drelKurtUsable* usableOf(int type) {
  const drelKurtUsable* u = drelKurtUsableTable;
  while (u->type && u->type != type) u++;
  return u;
}

// Loads a sound on first use. If the load gives null, it is tried again on the next call.
KLGOBSOUND* soundOf(KLGOB* kurt, drelKurtData* d, int which, const char* name) {
  if (!d->sounds[which]) d->sounds[which] = klGobAddSound(kurt, name, 0);
  return d->sounds[which];
}

// Does nothing when the script has no handler. Otherwise it passes the gob and the type as the
// event's arguments.
void callWithType(KLGOB* kurt, int event, int type) {
  if (!drelGobHasEvent(kurt, event)) return;
  drelScript([&] {
    drelPushGob(kurt);
    lua_pushnumber(type);
    drelGobCallEvent(kurt, event);
  });
}

// An object of the kind on one of Kurt's slots, or null.
KLGOB* makeOnSlot(KLGOB* kurt, int type, const char* slotName) {
  int slot = klGobGMGetSltIndexByName(kurt, slotName);
  return drelCreateObject("", type, drelGetScene(), kurt, slot, nullptr, nullptr, nullptr, nullptr);
}

// Plays the cloak burst effect at his root slot; cloaking and a loud decloak both use it.
void cloakEffect(KLGOB* kurt) {
  if (KLGOB* fx = makeOnSlot(kurt, OBJ_EFFECT02, "KT_ROOT")) klAnimPlay(fx, ANIM_ACTION00, 0);
}

void setSlotBlendByName(KLGOB* gob, const char* slot, int mode) {
  if (gob) drelKurtSetSlotBlend(gob, klGobGMGetSltIndexByName(gob, slot), mode);
}

// The cloak's textures: additive while on. The blend mode lives on the
// shared texture, which a save does not hold.
void cloakBlends(KLGOB* kurt, drelKurtData* d, bool on) {
  const int mode = on ? ZT_BLEND_ADDITIVE : ZT_BLEND_OPAQUE;
  setSlotBlendByName(kurt, kCloakSlots[0], mode);
  setSlotBlendByName(live(d->chute), kCloakSlots[1], mode);
  setSlotBlendByName(live(d->guns[DREL_KURT_GUN_SUPER]), kCloakSlots[2], mode);
}

// The cloak's look: its textures, and no shadows while on.
void cloakLook(KLGOB* kurt, drelKurtData* d, bool on) {
  cloakBlends(kurt, d, on);
  klGobGMCastShadows(kurt, !on);
  klGobGMCastShadows(live(d->chute), !on);
}

// Only one object is held at a time. In the air he needs an open chute and an overlay animation
// that is not already running. On the ground he stops and is locked until the animation frees him.
// Every path returns 0, so drelKurtItemCommands does not remove the item; drelKurtThrow removes it
// when the object leaves his hand.
int holdThrowable(KLGOB* kurt, drelKurtData* d, int kind) {
  if (!d->freeToAct || live(d->held)) return 0;
  if (!drelPlayerIsOnGround(kurt)) {
    if (!d->chuteOpen || klAnimIsPlaying(kurt, ANIM_ACTION03)) return 0;
    klAnimPlay(kurt, ANIM_ACTION03, ANIMFLAG_OVERLAY | ANIMFLAG_INTERRUPT);
  } else {
    klAnimPlay(kurt, ANIM_THROW, ANIMFLAG_INTERRUPT);
    d->forwardSpeed = d->strafeSpeed = 0;
    d->freeToAct = 0;
  }
  KLGOB* held = drelCreateObject("", kind, drelGetScene(), kurt, d->handSlot, nullptr, nullptr, nullptr, nullptr);
  if (!held) return 0;
  klAnimPlay(held, ANIM_HELD, ANIMFLAG_NOTRANS);
  d->held = klGobGetHandle(held);
  return 0;
}

// Maps the kind in his hand to the inventory item it is taken from. Other kinds are thrown without
// touching the inventory.
int thrownItem(int kind) {
  switch (kind) {
    case OBJ_GRENADE: return OBJ_GRENADEITEM;
    case 424: return OBJ_DECOYITEM;
    case 422: return OBJ_BLACKHOLE;
  }
  return 0;
}

// A shot's ray and a throw's wall test meet only solid slots of what is
// not Kurt's: not him, what he carries (chute, guns, the held object) nor
// his impact effect.
KLGOB* lineOwner;
// The filter callback has no user argument, so lineHits places Kurt and his ricochet effect in
// these two globals for the duration of one query.
klGobHandle lineEffect;
int solidNotKurts(KLGOB* user, klContact* c) {
  KLGOB* g = klGobFromHandle(c->gob);
  return g && !klGobIsAncestor(lineOwner, g) && g->handle != lineEffect && klRaySolidFilter(user, c);
}

// With ray set, this casts a shot ray; otherwise it runs a collision query between the two points.
// Each asks for one contact.
int lineHits(KLGOB* kurt, drelKurtData* d, const fvector* from, const fvector* to, klContact* c, bool ray) {
  lineOwner = kurt;
  lineEffect = d->ricochet;
  KLSCENE* scene = drelGetScene();
  int got = ray ? klRayCast(scene, from, to, 1, c, kurt, nullptr, solidNotKurts)
                : klCollisionQuery(scene, 1, from, to, c, nullptr, 1, solidNotKurts);
  lineOwner = nullptr;
  return got;
}

// A locked target takes the damage directly, with no slot and no ray. Without one, a ray runs
// kShotRange along the aim's Y direction from his bullseye height. Objects with physics get a
// ricochet but no damage.
void hitScan(KLGOB* kurt, drelKurtData* d, const quaternion* aim, KLGOB* target, int damage) {
  KLGOB* ricochet = live(d->ricochet);
  if (target) {
    drelDealDamage(kurt, target, damage, DAMAGE_GOODGUY, -1);
    drelShowHealthBar(target);
    drelBulletPlaceRicochetOnGob(ricochet, target, aim);
    return;
  }
  fvector from = kurt->position, along;
  from.z += kurt->record->bullseyeHeight;
  QuatYDir(&along, aim);
  fvector to = from;
  VectorAdd(&to, VectorMul(&along, kShotRange));
  klContact c;
  KLGOB* hit = lineHits(kurt, d, &from, &to, &c, true) ? klGobFromHandle(c.gob) : nullptr;
  if (!hit) return;
  drelBulletPlaceRicochet(ricochet, &c.point, &c.normal, hit);
  if (hit->physics) return;
  drelDealDamage(kurt, hit, damage, DAMAGE_GOODGUY, c.slot);
  drelShowHealthBar(hit);
}

// The interval comes from the gun that fired. If that shot brings special ammo below 1, he
// switches to the chaingun first, so the shot itself uses the chaingun row.
void fire(KLGOB* kurt, drelKurtData* d, KLGOB* target) {
  const drelKurtGun& shotGun = drelKurtGunTable[d->gun];
  d->shotTimer = shotGun.interval;
  drelGobBroadcastHear(kurt, "", kHearRadius);
  d->revealTimer = kRevealTime;
  quaternion aim;
  drelAimOrientation(kurt, &aim);
  // Example: with ammo 1, the decrement gives 0, the chaingun is selected, and this shot is a
  // chaingun hit scan.
  if (d->gun != DREL_KURT_GUN_CHAINGUN && --d->ammo < 1) drelKurtSetGun(kurt, DREL_KURT_GUN_CHAINGUN);
  const drelKurtGun& gun = drelKurtGunTable[d->gun];
  if (!gun.projectile) return hitScan(kurt, d, &aim, target, gun.damage);
  fvector at;
  quaternion slotTurn;
  klGobGMGetSlotWorld(kurt, d->forearmSlot, &at, &slotTurn);
  // A projectile starts at his forearm slot and flies along the aim, not the slot's turn.
  KLGOB* shot = drelCreateObject("", gun.projectile, drelGetScene(), nullptr, -1, &at, nullptr, "", nullptr);
  if (shot) drelShootBullet(shot, kurt, nullptr, &aim);
}

// The shoot animation, the gun's shooting animation and the looping sound continue while the
// command is held or shootHold is positive. shootHold counts down only while firing continues.
void gunAnimation(KLGOB* kurt, drelKurtData* d, float dt) {
  KLGOB* gun = live(d->guns[d->gun]);
  KLGOBSOUND* sound = d->sounds[DREL_KURT_SND_GUN0 + d->gun];
  if (!d->shootIntent && d->shootHold <= 0) {
    klAnimStop(kurt, ANIM_SHOOT, 0);
    if (gun) klAnimPlay(gun, ANIM_HELD, ANIMFLAG_NOTRANS);
    if (sound) klGobGSStop(sound);
    return;
  }
  klAnimPlay(kurt, ANIM_SHOOT, ANIMFLAG_NOTRANS | ANIMFLAG_OVERLAY);
  if (gun) klAnimPlay(gun, ANIM_SHOOTING, ANIMFLAG_NOTRANS);
  if (sound) klGobGSPlay(sound, 1, 0, 0.0f, 0);
  if (d->shootHold > 0) d->shootHold -= dt;
}

// Items that are used at once are marked picked only when the use consumed them. Other items are
// offered to his own or his sniper inventory, and OnPickedUp fires after the offer.
void pickUp(KLGOB* kurt, drelKurtData* d, KLGOB* item) {
  const drelItemClass* row = drelItemClassOfGob(item);
  const int type = drelGetGobType(item);
  if (row->picker == GOBCLASS_KURT && row->atOnce) {
    if (drelKurtUseItem(kurt, type) == 1) drelItemPickUp(item);
    return;
  }
  if (row->picker == GOBCLASS_KURT) drelInventoryOffer(&d->items, item);
  else if (row->picker == GOBCLASS_KURTSNIPER) drelInventoryOffer(&d->sniperItems, item);
  else return;
  callWithType(kurt, DREL_EV_OnPickedUp, type);
}

// A number right of x by the given share of its width, in one cell size.
void hudNumber(const klFont* font, const char* text, float x, float widthShare, float y, float cell) {
  const float w = font ? klFontTextWidth(font, text) : 0.0f;
  drelDrawHudText(text, x - w * widthShare, y, cell, cell);
}

void hudInt(const klFont* font, int value, float x, float widthShare, float y, float cell) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  hudNumber(font, text, x, widthShare, y, cell);
}

void hudColour(const Colour& c) { ztSetColor(c.r, c.g, c.b, 1.0f); }

// A HUD counts as shown when it is live and not in stasis.
bool shown(klGobHandle h) {
  KLGOB* g = live(h);
  return g && !klGobIsStasis(g);
}

}  // namespace

// Out-of-range slots, a missing model and an empty texture entry are all ignored.
void drelKurtSetSlotBlend(KLGOB* gob, int slot, int mode) {
  klModelData* md = gob && gob->model ? klGobGMGetModel(gob) : nullptr;
  if (!md || !md->slotTextures || slot < 0 || slot >= md->slotCount) return;
  ztResourceRecord* r = md->slotTextures[slot];
  if (!r) return;
  // A texture not loaded yet is loaded now, or its own blend mode would
  // come back with it; without a video context nothing can be loaded.
  void* object = r->object ? r->object : ztGetGLRC() ? ztGetResource(r) : nullptr;
  if (auto* t = (klTextureData*)object) t->header.blendMode = (uint32_t)mode;
}

// Every gun object goes into stasis and every gun sound stops, and then only the chosen gun comes
// back. An index outside the rows selects the chaingun, which keeps its ammo value and hides the
// ammo panel.
void drelKurtSetGun(KLGOB* kurt, int gun) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  if (gun < 0 || gun >= DREL_KURT_GUN_ROWS) gun = DREL_KURT_GUN_CHAINGUN;
  for (int g = 0; g < DREL_KURT_GUN_ROWS; g++) {
    if (d->sounds[DREL_KURT_SND_GUN0 + g]) klGobGSStop(d->sounds[DREL_KURT_SND_GUN0 + g]);
    if (KLGOB* o = live(d->guns[g])) klGobEnterStasis(o);
  }
  if (KLGOB* icon = live(d->gunIcon)) klGobDelete(icon);
  d->gunIcon = KLGOB_NONE;
  KLGOB* panel = live(d->ammoPanel);
  KLGOB* object = live(d->guns[gun]);
  const drelKurtGun& row = drelKurtGunTable[gun];
  if (gun == DREL_KURT_GUN_CHAINGUN) {
    if (object) klGobExitStasis(object);
    if (panel) klGobEnterStasis(panel);
    d->gun = gun;
    return;
  }
  // Picking the same special gun again adds to the rounds left; another gun replaces them.
  // Example: 30 left plus a row of 50 gives 80, and the result is then capped at
  // DREL_KURT_AMMO_MAX.
  const int rounds = d->gun == gun ? d->ammo + row.rounds : row.rounds;
  d->ammo = std::min(rounds, (int)DREL_KURT_AMMO_MAX);
  if (object) {
    klGobExitStasis(object);
    klAnimPlay(object, ANIM_HELD, ANIMFLAG_NOTRANS);
  }
  if (KLGOB* hud = live(d->items.hud)) {
    // The gun icon is a fresh object in the GUI scene, attached to SLOT09 of his item HUD. It is
    // deleted on the next change of gun.
    if (KLGOB* icon = klGobCreate("")) {
      icon->model = klGobGMCreate(row.model);
      klGobAttach(drelGetGuiScene(), hud, icon, klGobGMGetSltIndexByName(hud, "SLOT09"));
      klAnimPlay(icon, ANIM_ENABLED, ANIMFLAG_NOTRANS);
      d->gunIcon = klGobGetHandle(icon);
    }
  }
  if (panel) klGobExitStasis(panel);
  soundOf(kurt, d, DREL_KURT_SND_GUN0 + gun, row.sound);
  d->gun = gun;
}

// Returns the table row's result. Cloak use returns 0 while a cloak is running, and holding
// returns holdThrowable's 0.
int drelKurtUseItem(KLGOB* kurt, int type) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return 0;
  const drelKurtUsable* u = usableOf(type);
  switch (u->use) {
    case DREL_KURTUSE_HEAL:
      kurt->record->hitPoints = (int16_t)std::min(drelGetHitpoints(kurt) + u->value, u->limit);
      break;
    case DREL_KURTUSE_HOLD: return holdThrowable(kurt, d, u->value);
    case DREL_KURTUSE_CLOAK:
      if (d->cloakLeft > 0) return 0;
      drelKurtCloak(kurt);
      break;
    case DREL_KURTUSE_GUN: drelKurtSetGun(kurt, u->value); break;
  }
  return u->result;
}

void drelKurtItemCommands(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  // Next takes precedence over previous when both commands are set in the same frame.
  if (klGetCommandValue(COM_INVNEXT) > 0) drelInventoryNext(&d->items);
  else if (klGetCommandValue(COM_INVPREV) > 0) drelInventoryPrevious(&d->items);
  if (!(klGetCommandValue(COM_INVENABLE) > 0)) return;
  const int type = drelInventoryTypeAt(&d->items, d->items.current);
  if (!type || drelKurtUseItem(kurt, type) != 1) return;
  // The use may have changed the list (a gun pick-up does not, a script might).
  if (drelInventoryTypeAt(&d->items, d->items.current) != type) return;
  // One of the used item is removed from the current slot; a return of 1 fires OnOutOfAmmo with
  // its type.
  if (drelInventoryRemoveAt(&d->items, d->items.current, 1) == 1) callWithType(kurt, DREL_EV_OnOutOfAmmo, type);
}

// The pending flag and the held handle are cleared first, so a throw happens at most once, even
// when the object has vanished.
void drelKurtThrow(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || !d->throwPending) return;
  d->throwPending = 0;
  KLGOB* held = live(d->held);
  d->held = KLGOB_NONE;
  if (!held) return;
  const int kind = drelGetGobType(held);
  if (int item = thrownItem(kind)) {
    if (drelInventoryRemoveType(&d->items, item, 1) == 1) callWithType(kurt, DREL_EV_OnOutOfAmmo, item);
    // The script may have taken him or the object away.
    if (!(d = drelKurtDataOf(kurt)) || !(held = live(klGobGetHandle(held)))) return;
  }
  // The wall test runs from the middle of his physics cylinder to the held object. If the line is
  // blocked, the object is moved back to that middle point, so it does not start on the far side
  // of the wall.
  fvector centre = kurt->position;
  if (kurt->physics && kurt->physics->cylHeight > 0) centre.z += kurt->physics->cylHeight * 0.5f;
  klContact c;
  if (lineHits(kurt, d, &centre, &held->position, &c, false)) {
    const quaternion q = held->orientation;
    klGobSetTransform(held, &centre, &q);
  }
  // It is detached from his hand into the scene root before it is launched along his aim.
  klGobAttach(drelGetScene(), nullptr, held, -1);
  klGobGMSetTransparency(held, 1.0f);
  // The last thrown black hole is kept so that drelKurtAbortBlackhole can remove it.
  if (kind == 422) d->blackHole = klGobGetHandle(held);
  quaternion aim;
  drelAimOrientation(kurt, &aim);
  drelShootBullet(held, kurt, nullptr, &aim);
}

void drelKurtShoot(KLGOB* kurt, const quaternion*, KLGOB* target, float dt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  if (d->gun < 0 || d->gun >= DREL_KURT_GUN_ROWS) d->gun = DREL_KURT_GUN_CHAINGUN;
  if (d->shootIntent == 1) {
    // The super chaingun uses a second round once the timer falls to kHalfInterval and the ammo is
    // odd. Example: 10 rounds, a shot leaves 9, the half-interval check leaves 8, and the next
    // shot leaves 7.
    if (d->gun == DREL_KURT_GUN_SUPER && d->shotTimer <= kHalfInterval && (d->ammo & 1)) d->ammo--;
    // Ammo below 1 on a special gun fires at once, so that fire switches back to the chaingun.
    if (d->shotTimer <= 0 || (d->ammo < 1 && d->gun != DREL_KURT_GUN_CHAINGUN)) fire(kurt, d, target);
  }
  gunAnimation(kurt, d, dt);
}

void drelKurtCloak(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  // Cloaking again restarts the full time and allows a new warning.
  d->cloakLeft = kCloakTime;
  d->cloakWarned = 0;
  KLGOBSOUND* use = soundOf(kurt, d, DREL_KURT_SND_CLOAKSTART, "cloak_use");
  soundOf(kurt, d, DREL_KURT_SND_CLOAKEND, "cloak_disable");
  cloakLook(kurt, d, true);
  if (use) klGobGSPlay(use, 0, 0, 0.0f, 0);
  cloakEffect(kurt);
}

void drelKurtDecloak(KLGOB* kurt, int silent) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d || !(d->cloakLeft > 0)) return;
  // Pops the blink only when the warning pushed one, so pushes and pops stay paired.
  if (d->cloakWarned) drelBlinkPop(kurt);
  d->cloakLeft = 0;
  d->cloakWarned = 0;
  cloakLook(kurt, d, false);
  // A silent decloak skips the end sound and the effect.
  if (silent) return;
  if (KLGOBSOUND* end = soundOf(kurt, d, DREL_KURT_SND_CLOAKEND, "cloak_disable")) klGobGSPlay(end, 0, 0, 0.0f, 0);
  cloakEffect(kurt);
}

void drelKurtCloakStep(KLGOB* kurt, float dt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  if (d->cloakLeft > 0) {
    const float t = d->cloakLeft - dt;
    if (t > 0) {
      // Example: 5.02 seconds left and a step of 0.033 gives 4.987, which starts the blink once.
      if (t <= kCloakWarning && !d->cloakWarned) {
        drelBlinkPush(kurt);
        d->cloakWarned = 1;
      }
      d->cloakLeft = t;
    } else {
      drelKurtDecloak(kurt, 0);
    }
  }
  if (d->revealTimer > 0) d->revealTimer -= dt;
}

int drelKurtIsCloaked(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  // True only while cloak time remains and no shot has revealed him within kRevealTime.
  return d && d->cloakLeft > 0 && d->revealTimer <= 0;
}

// The shadow flags come back with the models' instances.
void drelKurtGearAfterLoad(KLGOB* kurt) {
  if (drelKurtData* d = drelKurtDataOf(kurt)) cloakBlends(kurt, d, d->cloakLeft > 0);
}

int drelKurtRemoveItem(KLGOB* kurt, int type, int count) {
  drelKurtData* d = drelKurtDataOf(kurt);
  return d ? drelInventoryRemoveType(&d->items, type, count) : 0;
}

// Removes his last thrown black hole if it is still live.
void drelKurtAbortBlackhole(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (KLGOB* hole = d ? live(d->blackHole) : nullptr) drelBulletVanish(hole);
}

void drelKurtSetGuiGobs(KLGOB* kurt, KLGOB* itemHud, KLGOB* sniperHud, KLGOB* scope, KLGOB* shieldGauge,
                        KLGOB* ammoPanel) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  drelInventorySetHud(&d->items, handleOf(itemHud), KLGOB_NONE);
  drelInventorySetHud(&d->sniperItems, handleOf(sniperHud), KLGOB_NONE);
  d->scope = handleOf(scope);
  d->shieldGauge = handleOf(shieldGauge);
  d->ammoPanel = handleOf(ammoPanel);
  // The shield gauge is given a record if it has none, and the HUD class.
  if (shieldGauge && (drelGobHasRecord(shieldGauge) || drelGobRecordCreate(shieldGauge)))
    drelGobSetClass(shieldGauge, GOBCLASS_KURTHUD);
  if (ammoPanel) {
    // The ammo panel is visible only while a special gun is selected.
    if (d->gun == DREL_KURT_GUN_CHAINGUN) klGobEnterStasis(ammoPanel);
    else klGobExitStasis(ammoPanel);
  }
}

void drelKurtPickUpItems(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  KLSCENE* scene = drelGetScene();
  if (!d || d->dead || !scene) return;
  // Scans the scene's model list for unpicked items within kPickUpReach, stopping when he dies.
  for (int i = 0; i < scene->modelList.count; i++) {
    KLGOB* g = live((klGobHandle)scene->modelList.items[i]);
    if (!g || !drelItemIsItem(g) || drelItemIsPicked(g)) continue;
    if (!(Distance(&g->position, &kurt->position) <= kPickUpReach)) continue;
    pickUp(kurt, d, g);
    // A script method may have ended Kurt.
    if (!(d = drelKurtDataOf(kurt)) || d->dead) return;
  }
}

void drelKurtDrawHud(KLGOB* kurt) {
  drelKurtData* d = drelKurtDataOf(kurt);
  if (!d) return;
  const klFont* font = klFontFind("font");
  const int hp = drelGetHitpoints(kurt);
  if (shown(d->items.hud)) {
    hudColour(kHudGold);
    hudInt(font, hp, 0.915f, 0.027f, 0.849f, 0.054f);
    hudColour(kHudRed);
    // Counts are drawn only above 1, and the list stops at the first empty slot. Slot i sits at
    // 0.735 - 0.0995 × i, so slot 2 is at 0.536.
    for (int i = 0; i < d->items.slotCount && d->items.slots[i].type; i++)
      if (d->items.slots[i].count > 1) hudInt(font, d->items.slots[i].count, 0.735f - 0.0995f * i, 0, 0.875f, 0.04f);
    if (d->gun != DREL_KURT_GUN_CHAINGUN) hudInt(font, d->ammo, 0.9f, 0.02f, 0.745f, 0.04f);
  }
  if (shown(d->sniperItems.hud)) {
    hudColour(kHudGold);
    hudInt(font, hp, 0.883f, 0.027f, 0.865f, 0.054f);
    hudColour(kHudPink);
    const drelInventoryState& s = d->sniperItems;
    if (s.slots && s.current >= 0 && s.current < s.slotCount && s.slots[s.current].type && s.slots[s.current].count > 0)
      hudInt(font, s.slots[s.current].count, 0.125f, 0.021f, 0.847f, 0.042f);
    KLGOB* camera = drelGetCameraGob();
    if (camera && camera->camera && camera->camera->fov > 0) {
      char text[24];
      // The zoom is 60 divided by the camera's field of view, so a fov of 30 shows "x2.0".
      snprintf(text, sizeof text, "x%.1f", 60.0f / camera->camera->fov);
      hudNumber(font, text, 0.73f, 0.02f, 0.155f, 0.04f);
    }
  }
}
