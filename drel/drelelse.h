// Calls of the start-up, the frame and the loading screen into game modules
// that live in their own units: menus and pointer, the scene graph with its
// rooms, levels and timer, the death sequence, pause and time dilation,
// the instant save, the health bar and the characters' HUDs.
#pragma once

struct KLGOB;
struct KLSCENE;

void drelGuiInit(void);
void drelGuiShutdown(void);
void drelMenuUpdate(void);
void drelPointerUpdate(void);

void drelSceneGraphInit(void);
void drelSceneGraphShutdown(void);
void drelNewGame(int level, int checkpoint, int clear);
int  drelGetCurrentLevel(void);
int  drelLevelChangePending(void);
void drelClearLevelChange(void);
void drelChangeLevel(void);
void drelCameraCheatUpdate(void);
void drelRoomsUpdate(KLSCENE* scene);
void drelGlobalTimerUpdate(void);

void drelDeathInit(void);
void drelDeathUpdate(void);
void drelPauseOrbitUpdate(void);
void drelDilateUpdate(void);
void drelPausedUpdate(void);
void drelPauseDistanceFade(void);

void drelInstantSaveWrite(const char* name);
void drelSaveFileSetDesc(const char* name, const char* description);
void drelInstantLoadBegin(const char* name);
void drelInstantSaveThumbnail(const char* name);

void drelHealthBarDraw(void);
void drelKurtDrawHud(KLGOB* player);
void drelMaxDrawHud(KLGOB* player);
void drelDocDrawHud(KLGOB* player);
void drelHydeDrawHud(KLGOB* player);
