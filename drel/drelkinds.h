// What the kinds of objects hand to the game core: the factory's set-up of
// each type range, the operations of their handler classes, a HUD drawer
// per class, and per play mode the cut-scene query and the save-point
// writer. drelKindsRegisterAll runs every kind's registration from one
// explicit list, so no kind depends on a static constructor being linked.
#pragma once
#include "drel/drelgob.h"
#include "kelm/klvec.h"

struct KLSCENE;
struct drelSavedPoint;

// A set-up runs after the record holds the type, model name and parameters;
// model is null when none was given.
typedef void (*drelSetupFn)(KLGOB* gob, KLSCENE* scene, KLGOB* parent, const char* model);
typedef void (*drelHudFn)(KLGOB* gob);
typedef int (*drelCutSceneFn)(void);
// A save-point writer fills the state part of point from the player object.
typedef void (*drelSavePointFn)(KLGOB* player, drelSavedPoint* point);

void drelKindsReset(void);
void drelKindsRegisterAll(void);   // after drelKindsReset: core's, then each kind's (kinds/drelkindlist.cpp)

// 0, and nothing registered, when the range is empty or meets a range
// registered before.
int drelKindsSetup(int first, int last, drelSetupFn setup);
int drelKindsSetupRow(int factoryRow, drelSetupFn setup);   // every range of the row
drelSetupFn drelKindsFindSetup(int type);   // null: a plain object of class 0

// 0, and nothing stored, for a class id outside the table or an operation
// in a slot the class does not fill.
int drelKindsClass(int classId, const drelGobClass& ops);
int drelKindsHud(int classId, drelHudFn draw);
drelHudFn drelKindsFindHud(int classId);
int drelKindsPlayMode(int mode, drelCutSceneFn cutSceneAllowed, drelSavePointFn savePoint);
drelCutSceneFn drelKindsFindCutScene(int mode);
drelSavePointFn drelKindsFindSavePoint(int mode);

// What the core asks of an object beyond its class operations, per class;
// any entry may be null, and a class that registers none answers nothing.
struct drelKindAnswers {
  float (*reach)(KLGOB* gob);          // how far past its centre area damage finds it
  void (*lostSpawn)(KLGOB* spawner);   // an object it made was destroyed
  int (*hiddenFromAI)(KLGOB* gob);     // 1: no target for the AI now
  void (*placed)(KLGOB* gob, const fvector* ahead);   // put at a script point facing ahead
  int (*fatallyHit)(KLGOB* gob);       // 1: the fatal blow fell, whatever hit points it left
  void (*modelChanged)(KLGOB* gob);    // given a new model: what pointed into the old one is gone
};
int drelKindsAnswer(int classId, const drelKindAnswers& answers);
const drelKindAnswers& drelKindsFindAnswers(int classId);

// Core's own registration (drelfactory.cpp).
void drelCoreKindsRegister(void);
