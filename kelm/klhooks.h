// The engine's calls into the game: fixed functions that the game module
// defines (there is no table of pointers), listed in the order one frame
// meets them, the questions the engine asks the game, and the game's
// script host, which the font loader and the console use.
#pragma once

struct KLGOB;
struct KLSCENE;
struct fvector;
struct klAnimState;
struct klContact;
struct klSaveStream;

void drelHookGobCreated(KLGOB* gob);        // last step of klGobCreate
void drelHookGobTimer(KLGOB* gob);          // the timer went from > 0 to <= 0
void drelHookGobThink(KLGOB* gob);          // every update of an object with a game record
void drelHookForceField(KLGOB* field, KLGOB* gob, fvector* force);  // the game writes the force
void drelHookAnimLoop(KLGOB* gob, int animationId, klAnimState* state);
void drelHookAnimKey(KLGOB* gob, int slot, int value);
// A contact of the collision passes. The hook may act only when gob or
// other has a game record: for a pair of objects without one it must move,
// resize, re-list, create and delete nothing, since the object pass keeps
// its grid of the objects across such contacts (a debug build checks this).
void drelHookGobContact(KLGOB* gob, KLGOB* other, klContact* contact);
void drelHookGobStep(KLGOB* gob, klContact* contact);  // after a successful step-up
void drelHookCommand(int command);
void drelHookGobDestroyed(KLGOB* gob);      // first step of klGobDestroy
void drelHookGobSave(KLGOB* gob, klSaveStream* stream);
void drelHookGobLoad(KLGOB* gob, klSaveStream* stream);

int drelIsGamePaused(void);
int drelDeathIsEnabled(void);
KLSCENE* drelGetScene(void);  // the game scene

// The script host. 1 when the script resource exists and has data: its
// chunk ran, even if it stopped at an error (the error is on the console);
// 0 when there is no such script or its file could not be read.
int  drelLuaRunScript(const char* name);
int  drelLuaScriptFailed(void);   // 1 when the script the last run ran stopped at an error
void drelLuaDoString(const char* text);   // a console line
// A font's width table from the script global dim its width script left:
// widths[(row - 1) x columns + column - 1] = dim[column][row], 1-based.
// A cell the scripts give no finite number for reads as 0.
void drelLuaReadFontWidths(float* widths, int columns, int rows);

// The game's object filter of the sight lines: non-zero for an object
// without physics (only those block a line of sight).
int drelGobHasNoPhysics(KLGOB* gob);
