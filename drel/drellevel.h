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
int drelLoadLevelIsInstant(void);
int drelLevelChangePending(void);
void drelChangeLevel(void);   // the frame's step while a change is pending
int drelGetLevel(void);       // the requested level
int drelGetSection(void);     // the current section
int drelGetCurrentLevelNumber(void);
