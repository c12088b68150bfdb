// Max, the second player character (class GOBCLASS_MAX, play mode 2): four
// arms that each hold a gun from his inventory (drel/kinds/drelmaxgun.h), a
// jetpack or an atomic jetpack, a slow motion that holding shoot and
// pressing equip four times toggles, and the script functions that steer
// him in cut scenes.
#pragma once
#include "drel/drelgob.h"
#include "drel/kinds/drelinv.h"

struct klAnimState;
struct klSlotInstance;
struct KLGOBSOUND;
struct KLSCENE;

enum { DREL_MAX_ARMS = 4, DREL_MAX_SLOTS = 8 };
enum { DREL_MAX_NOJETPACK = 0, DREL_MAX_JETPACK = 1, DREL_MAX_ATOMIC = 2 };

struct drelMaxArm {
  int32_t item;              // the gun's item type, 0 empty
  klGobHandle gun;           // "maxgun<n>" at the arm's hand slot
  klAnimState* aim;          // ANIM_ACTION11 + i, priority 10
  klAnimState* shoot;        // ANIM_ACTION15 + i, priority 11: one cycle a shot
  klAnimState* draw;         // ANIM_ACTION00 + i, priority 12
  klAnimState* toss;         // ANIM_ACTION05 + i, priority 13: throwing an empty gun
  int32_t slot;              // the gun's inventory slot, -1 none
  float hold;                // pause after a shot cycle
  float fire;                // -1 idle; the arm fires when it passes 0
};

// The first three fields are Kurt's and the Doctor's too.
struct drelMaxData {
  int32_t move;              // 0 forward, 1 none, 2 backward
  int32_t strafe;            // 0 left, 1 none, 2 right
  float headingGoal;
  float thrust;              // this frame's jet command value
  float forwardSpeed, strafeSpeed, turnTimer;
  int32_t shootIntent, shootCommand;
  int32_t reserved;
  float speedFactor;
  int32_t freeToAct, freeToTurn, idleCount;
  int32_t jetpack;           // DREL_MAX_NOJETPACK, _JETPACK, _ATOMIC
  float jetDelay;            // after a jump before the jetpack fires
  float fuel;
  int32_t jetIntent;
  int32_t firstThink;
  int32_t dead;
  int32_t scripted;
  int32_t jumpPending;
  float jumpUp, jumpPlanar;
  int32_t scriptedAnim;      // -1 none
  drelInventoryState inv;
  drelMaxArm arms[DREL_MAX_ARMS];
  int32_t armed;             // the first arm without a gun
  klSlotInstance* armSlots[DREL_MAX_ARMS];
  klSlotInstance* head;
  klGobHandle jetpackGob;
  KLGOBSOUND* jumpSound;
  KLGOBSOUND* landSound;
  KLGOBSOUND* damageSound;
  KLGOBSOUND* rechargeSound;
  klGobHandle gauge;         // the fuel gauge (GUI scene)
  klGobHandle ricochet;
  float comboTimer, sloMoLeft;
  int32_t sloMo, waiting, comboCount;
  int32_t printCol;          // set each frame COM_PRINTCOL fires
};

enum { DREL_MAX_SAVE_SIZE = 316 };   // then the inventory block

void drelMaxCreate(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);
void drelMaxKindRegister(void);

// Max's class data; null for any other object and for a Max without one.
drelMaxData* drelMaxDataOf(KLGOB* gob);
int drelMaxUseItem(KLGOB* max, int type);   // 1 always
int drelMaxCutSceneAllowed(void);

// Script functions.
void drelMaxSetGuiGobs(KLGOB* max, KLGOB* inventoryHud, KLGOB* fuelGauge);
// A slot outside 0..7 only adds the item.
void drelMaxGiveItem(KLGOB* max, int type, int slot);
void drelMaxAbortSloMo(KLGOB* max);
void drelMaxInitAI(KLGOB* max);
void drelMaxAIShoot(KLGOB* max, int n);
void drelMaxAISetActorHitCheck(KLGOB* max, int n);
void drelMaxAIPlayAnim(KLGOB* max, int animation);
void drelMaxAISetPosition(KLGOB* max, const char* point);
int drelMaxAIJumpToPoint(KLGOB* max, const char* point, float apex);   // 1 always
