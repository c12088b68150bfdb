// Level changes: the requests of the menus, the level scripts and the death
// sequence, carried out at a fixed point of the next frame by
// drelChangeLevel; the restart after a death.
#pragma once

void drelNewGame(int level, int checkpoint, int clear = 1);
void drelStartLevel(int level, int checkpoint);
void drelRequestLevel(int level, int checkpoint);
void drelRequestInstantLevel(int level, int section);
// The last instant save when there is one, else the auto-save's point when
// it belongs to the level being played, else the title.
void drelRestartGame(void);
// The same without the instant save: also where a refused one falls back.
void drelRestartFromAutoSave(void);
int drelLoadLevelIsInstant(void);
int drelLevelChangePending(void);
void drelChangeLevel(void);   // the frame's step while a change is pending
int drelGetLevel(void);       // the requested level
int drelGetRequestedCheckpoint(void);
int drelGetSection(void);     // the current section
int drelGetCurrentLevelNumber(void);

// Resource sections 0-19 (others are ignored), the level's and the
// temporary lists. Names carry their extension; a name of more than 23
// characters before the last dot, or more than 7 from it, is ignored.
enum { DREL_SECTIONS = 20 };
void drelSectionAddRes(int section, const char* resource);
void drelChangeSection(int section);
void drelPreloadRes(const char* resource, int keep, int temporary = 1);
void drelDumpAllTempRes(void);
void drelPreloadHardCodedSound(const char* resource);
void drelDumpRes(const char* resource);   // only a reference this module holds
void drelReleaseLevelRes(void);
int drelSectionResCount(int section);     // for tests and dumps
int drelLevelResCount(void);
int drelTempResCount(void);

// The countdown shown at the top right; 0 stops it.
void drelSetGlobalTimer(float seconds);
void drelGlobalTimerUpdate(void);
const char* drelGlobalTimerText(void);   // what the last update drew, "" none
// What the last update drew, again, and nothing more: the timer neither
// runs out nor calls back.
void drelGlobalTimerDraw(void);
// The timer as an instant save keeps it: its duration and start time.
void drelGlobalTimerGet(float* duration, float* start);
void drelGlobalTimerRestore(float duration, float start);

void drelSceneGraphInit(void);
void drelSceneGraphShutdown(void);
