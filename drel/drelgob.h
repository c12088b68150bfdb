// The game record of an engine object: its kind, hit points, contact state,
// cached script methods, kind data and flags (drelGobRecord, generated from
// drel/tables), the handler classes that the hooks dispatch to, and the
// script methods scripts hang on single objects.
#pragma once
#include "drel/drelgametab.h"
#include "lua/lua.h"

struct klAnimState;
struct klSaveStream;

// A class's operations; a null one is skipped. Each starts null, so a kind
// names only the ones it has.
struct drelGobClass {
  void (*playerThink)(KLGOB* gob) = nullptr;
  void (*think)(KLGOB* gob) = nullptr;
  void (*forceField)(KLGOB* field, KLGOB* gob, fvector* force) = nullptr;
  void (*onCustomKey)(KLGOB* gob, int slot, int value) = nullptr;
  void (*onHear)(KLGOB* gob, const char* sound, const fvector* from) = nullptr;
  void (*onDamage)(KLGOB* gob, KLGOB* attacker, int amount, int damageType, int slot) = nullptr;
  void (*unused6)(void) = nullptr;  // never filled, never called
  void (*onCollision)(KLGOB* gob, KLGOB* other, klContact* contact) = nullptr;
  void (*onShotLanded)(KLGOB* shooter) = nullptr;
  void (*onDestroy)(KLGOB* gob) = nullptr;
  void (*onStep)(KLGOB* gob, klContact* contact) = nullptr;
  void (*onAnimLoop)(KLGOB* gob, int animation, klAnimState* state) = nullptr;
  void (*saveState)(KLGOB* gob, klSaveStream* stream) = nullptr;
  void (*loadState)(KLGOB* gob, klSaveStream* stream) = nullptr;
};

// The dispatch table, indexed by class id; the kinds fill it through
// drelKindsClass (drelkinds.h), which checks the slots a class may fill. An
// id past the table reads as the empty class 0 and is not stored.
const drelGobClass* drelGobClassAt(int classId);
void drelGobClassStore(int classId, const drelGobClass& ops);
void drelGobClassClearAll(void);

drelGobRecord* drelGobRecordCreate(KLGOB* gob);  // null when out of memory
void drelGobRecordDestroy(KLGOB* gob);
int drelGobHasRecord(const KLGOB* gob);
drelGobRecord* drelGobGetRecord(const KLGOB* gob);
int drelGetGobType(const KLGOB* gob);   // 0 without a record
// The class row of the record's class; an id past the table, and class 7,
// read as the empty class 0.
const drelGobClass* drelGobClassOf(const drelGobRecord* record);
int drelGobClassId(const KLGOB* gob);   // 0 without a record
void drelGobSetClass(KLGOB* gob, int classId);

// Script methods. The object must have a record.
int drelGobHasEvent(KLGOB* gob, int event);
// Calls the cached method with the object and what the caller pushed after
// it, inside the caller's script block; 1 when the call raised an error.
// Nothing is looked up: the caller asks drelGobHasEvent before its pushes.
int drelGobCallEvent(KLGOB* gob, int event);
void drelSetLuaEvent(KLGOB* gob, const char* name, lua_Object value);
void drelGobFireOnDie(KLGOB* gob);
// Where damage goes once it reaches a target with a record: its OnDamage
// method whatever the filter, else the class OnDamage when the damage type
// meets the filter. slot -1: none.
void drelGobDispatchDamage(KLGOB* target, KLGOB* attacker, int amount, int damageType, int slot);

// The object as a script value: a KLGOB, or nil for none.
void drelPushGob(KLGOB* gob);

void drelGobEnableScript(KLGOB* gob);
void drelGobDisableScript(KLGOB* gob);
void drelGobSetResistBlower(KLGOB* gob, int on);
void drelGobSetExplodeOnContact(KLGOB* gob, int on);
void drelGobSetSeekable(KLGOB* gob, int on);
void drelGobSetTargetable(KLGOB* gob, int on);
void drelGobSetBoss(KLGOB* gob, int on);
void drelGobSetBullseye(KLGOB* gob, float height);
void drelGobSetDamageFilter(KLGOB* gob, int filter);
int drelGobGetDamageFilter(KLGOB* gob);
int drelIsDamageType(int a, int b);
int drelGobResistsBlower(KLGOB* gob);

// A script number as an integer: truncated toward zero, saturated at the
// int range, NaN 0.
int drelNumberToInt(double value);
