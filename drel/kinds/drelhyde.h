// Hyde, the Doctor's other form (type OBJ_HYDE, class GOBCLASS_HYDE): a big,
// slow brawler played in PLAYMODE_HYDE who punches in a combo of four and
// stays Hyde for a limited life time, then turns back into the Doctor. The
// Doctor's transformation (drel/kinds/dreldoc.h) brings him out of stasis; his
// conversion back puts him into stasis again. He has no think of his own:
// he does nothing while he is not the player object.
#pragma once
#include <cstdint>

#include "drel/drelgob.h"

struct KLGOBSOUND;
struct KLSCENE;

struct drelHydeData {
  int32_t moveIntent;     // 0 forward, 1 none, 2 backward
  int32_t strafeIntent;   // 0 left, 1 none, 2 right
  float headingGoal;
  float forwardSpeed, strafeSpeed;
  float speedFactor;
  int32_t freeToAct, freeToTurn;
  int32_t idleCounter;
  int32_t combo;          // the punch of the combo, 0 to 3
  float lastPunch;        // on the global clock
  int32_t punchReady;     // 0 while a punch animation runs
  float lifeLeft;         // seconds; 0: no countdown
  int32_t lifeWarned;     // a blink level is pushed for the last seconds
  float turnAnimTimer;    // not saved
  KLGOBSOUND* landSound;
  KLGOBSOUND* damageSound;
  int32_t converting;     // from the start of the conversion to its animation's end
  int32_t growthPending;  // waiting for room to take his full size
};
enum { DREL_HYDE_SAVE_SIZE = 72 };

// Hyde's data: null for anything else.
drelHydeData* drelHydeDataOf(KLGOB* gob);

void drelHydeCreate(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);

void drelHydeDrawHud(KLGOB* hyde);
int drelHydeCutSceneAllowed(void);   // for play mode 6

// From the Doctor's transformation.
void drelHydeSetLifeTime(KLGOB* hyde, float seconds);
void drelHydeStartGrowth(KLGOB* hyde);   // the Doctor's small cylinder until there is room

// Script function; also the end of his life time. Nothing while a death
// runs or a conversion is under way.
void drelHydeConvertToDoc(KLGOB* hyde);

void drelHydeKindRegister(void);   // factory row 103, class 12, play mode 6
