/*
 * Defines the game-side hooks the engine calls. Each one logs through record into the shared hooks
 * recorder and then runs its react callback. The force, save and load hooks also hand data back,
 * and the query functions answer from the recorder's fields. resetHooks replaces the whole
 * recorder, clearing the log and every callback between tests.
 */
#include "hookrec.h"

#include "kelm/klhooks.h"

HookRecorder hooks;

void resetHooks(void) { hooks = HookRecorder(); }

static std::string nameOf(const KLGOB* gob) { return gob ? gob->name : "null"; }

static void record(const std::string& hook, KLGOB* gob, const std::string& extra = "") {
  hooks.log.push_back(hook + ":" + nameOf(gob) + (extra.empty() ? "" : ":" + extra));
  // react runs after this entry is appended, so entries logged by hooks it triggers come after it.
  if (hooks.react) hooks.react(hook, gob);
}

void drelHookGobCreated(KLGOB* gob) { record("created", gob); }
void drelHookGobTimer(KLGOB* gob) { record("timer", gob); }
void drelHookGobThink(KLGOB* gob) { record("think", gob); }
void drelHookForceField(KLGOB* field, KLGOB* gob, fvector* force) {
  // The engine hands over a zeroed vector.
  record("force", field, nameOf(gob) + (VectorIsZero(force) ? "" : ":dirty"));
  *force = hooks.force;
}
void drelHookAnimLoop(KLGOB* gob, int animationId, klAnimState*) { record("animloop", gob, std::to_string(animationId)); }
void drelHookAnimKey(KLGOB* gob, int slot, int value) { record("animkey", gob, std::to_string(value)); }
void drelHookGobContact(KLGOB* gob, KLGOB* other, klContact*) { record("contact", gob, nameOf(other)); }
void drelHookGobStep(KLGOB* gob, klContact*) { record("step", gob); }
void drelHookCommand(int command) { record("command", nullptr, std::to_string(command)); }
void drelHookGobDestroyed(KLGOB* gob) { record("destroyed", gob); }
void drelHookGobSave(KLGOB* gob, klSaveStream* stream) {
  record("save", gob);
  if (hooks.saveGame) hooks.saveGame(gob, stream);
}
void drelHookGobLoad(KLGOB* gob, klSaveStream* stream) {
  record("load", gob);
  if (hooks.loadGame) hooks.loadGame(gob, stream);
}

int drelIsGamePaused(void) { return hooks.paused; }
int drelDeathIsEnabled(void) { return 0; }
KLSCENE* drelGetScene(void) { return hooks.gameScene; }
int drelGobHasNoPhysics(KLGOB* gob) { return gob && !gob->physics; }
