// Kurt, the first player character: his class data, his set-up for the
// factory, the operations of his handler class, the cut-scene query and the
// save-point writer of his play mode, and the script functions that steer
// him in cut scenes. His guns, items, cloak, pick-ups and HUD numbers are
// drelkurtgear's; his movement step calls them at fixed points.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"
#include "drel/kinds/drelinv.h"

struct KLGOBSOUND;
struct KLSCENE;
struct drelSavedPoint;

enum { DREL_KURT_GUN_CHAINGUN = 0, DREL_KURT_GUN_SUPER = 1, DREL_KURT_GUN_FIREBALL = 2, DREL_KURT_GUNS = 3 };

// The sounds of his sound list, in the order they are saved.
enum {
  DREL_KURT_SND_DAMAGE,      // "kurt_damage"
  DREL_KURT_SND_SNIPEREXIT,  // "zoom_end"
  DREL_KURT_SND_CLOAKSTART,  // "cloak_use"
  DREL_KURT_SND_CLOAKEND,    // "cloak_disable"
  DREL_KURT_SND_GUN0,        // a sound per gun: "kurt_gun", "kurt_sgun", "kurt_laser"
  DREL_KURT_SND_COUNT = DREL_KURT_SND_GUN0 + DREL_KURT_GUNS
};

// The class data of Kurt's record (classes 1 and 10). The first three
// fields are those of every player character (drelPlayerIntent).
struct drelKurtData {
  int32_t moveIntent;     // 0 forward, 1 none, 2 backward
  int32_t strafeIntent;   // 0 left, 1 none, 2 right
  float headingGoal;      // radians, as QuatYaw measures
  float forwardSpeed;
  float strafeSpeed;      // positive to the right
  int32_t reserved[2];
  int32_t shootIntent;    // 1 while the shoot command fired this frame
  float shotTimer;        // seconds to the next shot
  float speedFactor;      // 1.0; 0.6 script-driven
  int32_t freeToAct;      // 0 while an animation owns the body
  int32_t freeToTurn;
  int32_t idleCounter;    // idle loops; -1 after the long idle
  float shootHold;        // keeps the shoot animation up after the last shot command
  int32_t chuteCommand;
  int32_t chuteOpen;
  int32_t firstThink;     // 1 until the first movement step applied the save point
  klGobHandle chute;
  klGobHandle ricochet;
  int32_t deathCountdown;  // movement steps left to the death sequence
  int32_t killingType;     // DAMAGE_ bits of the fatal hit
  int32_t dead;
  int32_t gun;             // DREL_KURT_GUN_
  int32_t ammo;            // of the special gun
  int32_t throwPending;
  int32_t scriptDriven;
  int32_t scriptedAnim;    // -1 none
  int32_t sniperAllowed;
  float turnAnimTimer;     // not saved
  int32_t handSlot, forearmSlot, headSlot;   // "KT_HANDL", "KT_FORER", "KT_HEAD"
  klGobHandle scope, bulletCamera, sniperCamera, sniperShot;
  float lastSniperShot;    // on the global clock
  drelInventoryState items;
  drelInventoryState sniperItems;
  klGobHandle held;        // the throwable in his hand
  klGobHandle blackHole;
  float cloakLeft;
  float revealTimer;
  int32_t cloakWarned;
  klGobHandle shieldGauge;
  int32_t shieldStrength;
  klGobHandle guns[DREL_KURT_GUNS];
  klGobHandle gunIcon;
  klGobHandle ammoPanel;
  KLGOBSOUND* sounds[DREL_KURT_SND_COUNT];   // null until first loaded
  fvector ownDrag;         // his chute drag on himself in the last physics step; not saved
};
enum { DREL_KURT_SAVE_SIZE = 532 };

// Kurt's data: null unless gob is of class 1 or 10 with its class data.
drelKurtData* drelKurtDataOf(KLGOB* gob);

// The factory's set-up for OBJ_KURT; the record exists.
void drelKurtCreate(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);

// The class operations (class 1).
void drelKurtPlayerThink(KLGOB* kurt);
void drelKurtThink(KLGOB* kurt);
void drelKurtOnCustomKey(KLGOB* kurt, int slot, int key);
void drelKurtOnDamage(KLGOB* kurt, KLGOB* attacker, int amount, int damageType, int slot);
void drelKurtOnCollision(KLGOB* kurt, KLGOB* other, klContact* contact);
void drelKurtOnDestroy(KLGOB* kurt);
void drelKurtOnStep(KLGOB* kurt, klContact* contact);
void drelKurtOnAnimLoop(KLGOB* kurt, int animation, klAnimState* state);
void drelKurtSaveState(KLGOB* kurt, klSaveStream* stream);
void drelKurtLoadState(KLGOB* kurt, klSaveStream* stream);

// The movement step both thinks end with.
void drelKurtMoveStep(KLGOB* kurt);

// The steps his sniper mode (drel/kinds/drelsniper.h) shares with him.
// 0 when a blow goes no further than its first steps (a death running, no
// hitpoints, blinking); amount comes back scaled by the difficulty.
int drelKurtDamageReaches(KLGOB* kurt, int* amount, int type);
void drelKurtKnockdown(KLGOB* kurt);             // with its 3-second blink
void drelKurtFatalHit(KLGOB* kurt, int type);    // nothing once the death sequence runs
void drelKurtDeathCountdown(KLGOB* kurt);        // the death update and countdown of the movement step

// Play modes 1 and 4.
int drelKurtCutSceneAllowed(void);
void drelKurtSavePointState(KLGOB* kurt, drelSavedPoint* point);

// Script functions. Anything that is not Kurt is left alone.
void drelKurtGetNaked(int on);   // the alternate models, for Kurts made from now on
void drelKurtEnableSniperMode(KLGOB* kurt, int on);
void drelKurtInitAI(KLGOB* kurt);
void drelKurtAIPlayAnim(KLGOB* kurt, int animation);
void drelKurtAISetPosition(KLGOB* kurt, const char* point);

// Kurt's gear (drelkurtgear), called from his thinks at fixed points.
void drelKurtSetGun(KLGOB* kurt, int gun);
int drelKurtUseItem(KLGOB* kurt, int type);   // 1 when the item was consumed
void drelKurtItemCommands(KLGOB* kurt);        // COM_INVENABLE, COM_INVNEXT, COM_INVPREV
void drelKurtThrow(KLGOB* kurt);               // the pending throw
// The shot when the shoot intent is set, then the gun animation.
void drelKurtShoot(KLGOB* kurt, const quaternion* aim, KLGOB* target, float dt);
void drelKurtCloakStep(KLGOB* kurt, float dt);  // cloak and reveal countdown
void drelKurtPickUpItems(KLGOB* kurt);
void drelKurtCloak(KLGOB* kurt);
void drelKurtDecloak(KLGOB* kurt, int silent);
int drelKurtIsCloaked(KLGOB* kurt);
int drelKurtIsChuteOpen(KLGOB* kurt);   // asked by the blowers and the projectiles
void drelKurtDrawHud(KLGOB* kurt);
// After a load: the cloak's texture blend modes and shadows from the loaded cloak time.
void drelKurtGearAfterLoad(KLGOB* kurt);

void drelKurtKindRegister(void);   // factory row 100, class 1, HUD of classes 1 and 10, play modes 1 and 4
