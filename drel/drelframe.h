// The game's frame and the state it keeps for the whole run: the two scenes
// and fonts, the logo sequence and exit picture, the version text, the
// benchmark and attract demos, instant-save requests, idle dimming and the
// status and heap overlays. The frame is a table of steps run in order; a
// step may end the frame early (the benchmark's end).
#pragma once
#include <cstdint>

struct KLSCENE;
struct klFont;
struct ztResourceRecord;
struct ztSoundInstance;

enum { DREL_LOGO_NONE = 0, DREL_LOGO_START = 1, DREL_LOGO_MAKER = 2, DREL_LOGO_PUBLISHER = 3, DREL_LOGO_EXIT = 4 };
enum { DREL_INSTANT_NONE = 0, DREL_INSTANT_SAVE = 1, DREL_INSTANT_LOAD = 2, DREL_INSTANT_THUMBNAIL = 3 };
enum { DREL_RING = 32, DREL_COM_PAUSE = 51 };
// The string-table texts that the start-up and the frame show.
enum {
  DREL_TEXT_DEMO_CAPTION = 188,       // over the attract demo
  DREL_TEXT_NO_CONFIGURATION = 698,   // the configuration script did not run
  DREL_TEXT_BENCHMARK = 699,          // before the benchmark's frame rate
  DREL_TEXT_SLOW_MACHINE = 700,       // the logo frames are too slow
};

struct drelMainState {
  KLSCENE* gameScene;
  KLSCENE* guiScene;
  klFont* textFont;
  klFont* dialogFont;

  int32_t logoFirstFrame;   // the state's pictures and sound are not taken yet
  float logoHold, logoBrightness;
  ztResourceRecord* logoTexture[2];   // publisher's (or exit picture), maker's
  ztResourceRecord* logoSound[2];
  ztSoundInstance* logoVoice[2];
  float versionTimer;
  float versionAlpha;   // of this frame's version text, 0 when none was drawn

  char saveName[16];
  char saveDesc[128];
  int32_t toolTipId;
  int32_t loadToolTip;   // the tool-tip is shown after the load's level change

  int32_t benchmark, benchmarkFrames;
  double benchmarkStart;
  int32_t demoPlaying;
  ztResourceRecord* demo;

  float idleTime, dimColour[4], dimAlpha;
  int32_t showStatus, heapOverlay;
  float averages[3];
  float lastFrameMs, lastCpuMs;

  int32_t gcCounter, slowFrames;
  float attractTimer;
};
// The record stays in the frame's unit: read whole (tests, benches) or
// through the calls below. The scenes are the ones the start-up made;
// drelGetScene and drelGetGuiScene answer those handed to the scene state.
const drelMainState* drelGetMainState(void);
KLSCENE* drelMainGameScene(void);
KLSCENE* drelMainGuiScene(void);
klFont* drelMainTextFont(void);
klFont* drelMainDialogFont(void);
void drelMainSetScenes(KLSCENE* game, KLSCENE* gui);
void drelMainSetTextFont(klFont* font);
void drelMainSetDialogFont(klFont* font);
void drelMainSetBenchmark(int on);

// Beside it: the logo sequence's state (DREL_LOGO_), the instant save's
// request (DREL_INSTANT_) and the status overlay's rings.
extern int32_t drelLogoState;
extern int32_t drelInstantRequest;
struct drelStatusRingState {
  float samples[3][DREL_RING];   // frame ms, CPU ms, frames per second
  int32_t index;
};
extern drelStatusRingState drelStatusRing;

// Each step's name, in order, for tests that follow the order of calls:
// the start-up's, the frame's and the shutdown's steps and the loading
// screen's drawings report to the trace when one is set (null: none).
void drelSetGameTrace(void (*trace)(const char* step));
void drelTrace(const char* step);

enum { DREL_FRAME_STEPS = 34 };
const char* drelFrameStepName(int i);
// What a frame draws, from the scenes to the console: a save's thumbnail.
void drelFrameDrawLayers(void);
void drelFrameRun(void);
void drelFrameStateReset(void);   // the start values of the run's state

void drelLogoUpdate(void);
// A picture's record with a reference of its own, which its user gives
// back; null when there is no such picture.
ztResourceRecord* drelTakeTexture(const char* name);
void drelDebugText(int column, int row, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Script functions.
int  drelGetShowStatus(void);
void drelSetShowStatus(int flag);
int  drelToggleShowStatus(void);
int  drelMallocToggleStats(void);
void drelPlayDemo(const char* name);
void drelPlayVMUDemo(const char* name);
void drelExitGame(void);
void drelShowInstantSaveMessage(int stringId);
// The requests of the instant save (the frame carries them out).
void drelRequestInstantSave(const char* name, const char* description);
void drelRequestInstantLoad(const char* name);

// Script block around a call of a script global function without
// arguments; nothing when it does not exist.
void drelCallScriptFunction(const char* name);
