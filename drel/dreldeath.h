// The player's death: by kind (1 normal, 2 lava fall, 3 lava float, 4 black
// hole) a slow-motion orbit, a fall, a float or a white flash; then a
// fade to black with the sounds turned down, on measured time, and the
// restart of the game.
#pragma once
#include "kelm/klhooks.h"   // drelDeathIsEnabled, which the engine asks too
#include "kelm/klmath.h"

void drelDeathInit(void);
void drelDeathStart(int kind);   // ignored while a death runs, and for a kind outside 1..4
// Runs at most once a frame: the players' think calls it, and the frame
// calls drelDeathFrameUpdate after the scene update, so a death ends even
// without a player thinking.
void drelDeathUpdate(void);
void drelDeathFrameUpdate(void);
void drelDeathAnimEnded(void);
void drelDeathCancel(void);
int drelDeathGetState(void);     // the kind, 0 none
void drelDeathReset(void);       // level change: ends a death at once, no restart
void drelDeathRestoreVolumes(void);
void drelDeathSetPush(const fvector* push);
