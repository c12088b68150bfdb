// The Doctor: the third player character (type OBJ_DOC, class GOBCLASS_DOC).
// He walks, jumps, grabs ledges, takes pain, knockdowns and electric shocks,
// carries an inventory in each hand (drel/kinds/dreldochand.h) and can be driven
// by scripts in cut scenes. His class data is drelDocData.
#pragma once
#include "drel/kinds/drelinv.h"
#include "kelm/klgobsnd.h"

struct KLSCENE;
struct drelSavedPoint;

enum { DREL_DOC_HAND_SLOTS = 7, DREL_DOC_SAVE_SIZE = 500 };
enum { DREL_DOC_LADDER_NONE = 0, DREL_DOC_LADDER_SEARCHING = 1, DREL_DOC_LADDER_FOUND = 2 };

struct drelDocData {
  int32_t move;     // 0 forward, 1 none, 2 backward
  int32_t strafe;   // 0 left, 1 none, 2 right
  float headingGoal;
  float forwardSpeed, strafeSpeed;
  float speedFactor;
  int32_t freeToAct, freeToTurn;
  int32_t idleCount;
  int32_t firstThink;   // the save-point state is still to be applied
  klGobHandle leafBlower, stream;
  int32_t blowerLock;
  int32_t itemsAllowed;   // 0 while a combination, a throw or a climb runs
  float shockLeft;
  klGobHandle shockEffect;   // set only by a shock that took the body
  int32_t dead;
  float lighterBurn, lighterCooldown;
  int32_t lighterOutAfter;
  int32_t pendingProjectile;
  int32_t bowl, boots, scripted, scriptedAnim;
  float hydeLifeTime;
  float turnTimer;
  drelInventoryState hands[2];   // 0 left, 1 right
  klGobHandle held[2];
  int32_t heldType[2];
  const drelDocCombination* combination;
  int32_t transforming;
  KLGOBSOUND* damageSound;
  KLGOBSOUND* landSound;
  KLGOBSOUND* emptySound;
  int32_t throwPending, ledgePending;
  fvector ledgeStart;
  klContact ledgeContact;
  klGobHandle ladder;
  int32_t ladderCamera;
  int32_t palm[2];
};

// The class data of a live Doctor; null for anything else.
drelDocData* drelDocDataOf(KLGOB* gob);

void drelDocCreate(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);
void drelDocKindRegister(void);

void drelDocDrawHud(KLGOB* doc);
int drelDocCutSceneAllowed(void);
void drelDocSavePointState(KLGOB* doc, drelSavedPoint* point);

// Shared with the hands: the body's own steps.
void drelDocLedgeGrabEnd(KLGOB* doc);
void drelDocKnockdownEnd(KLGOB* doc);
void drelDocShockEnd(KLGOB* doc);
// The transformation into Hyde (the plutonium's combination); nothing while
// a death runs or a transformation is under way.
void drelDocTransformStep(KLGOB* doc);

// Script functions.
void drelDocTeleportToPoint(KLGOB* doc, const char* point);
void drelDocSnapToPoint(KLGOB* doc, const char* point);
void drelDocSetGuiGobs(KLGOB* doc, KLGOB* leftHud, KLGOB* rightHud, KLGOB* leftSelector, KLGOB* rightSelector);
void drelDocSetBowl(KLGOB* doc, int on);
void drelDocSetBoots(KLGOB* doc, int on);
void drelDocSetHydeLifeTime(KLGOB* doc, float seconds);
void drelDocInitAI(KLGOB* doc);
void drelDocAIPlayAnim(KLGOB* doc, int animation);
void drelDocAISetPosition(KLGOB* doc, const char* point);
