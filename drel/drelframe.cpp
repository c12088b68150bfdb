/*
 * Runs the program's frame as a fixed table of named steps, from the time counter through
 * simulation, drawing and buffer swap to the attract-mode checks. Each step is traced by name
 * before it runs, and a step can end the frame early through frameEnded. The steps share the main
 * state M and the globals for the logo sequence, instant-save requests and the status ring. Script
 * calls such as drelRequestInstantSave only record a request, which stepInstant carries out at its
 * place in the frame; a save spans two frames, writing the file first and then the thumbnail. The
 * logo and exit sequences are state machines advanced by stepLogos.
 */
#include "drel/drelframe.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/dreldilate.h"
#include "drel/drelgob.h"
#include "drel/drelhealth.h"
#include "drel/drelinstant.h"
#include "drel/drelkinds.h"
#include "drel/drellevel.h"
#include "drel/drelmenu.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgob.h"
#include "kelm/kloverlay.h"
#include "kelm/klscene.h"
#include "kelm/kltexture.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "zent/zt2d.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztmem.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttexture.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

// Reset by drelFrameStateReset; the other statics in this file are not.
static drelMainState M;
int32_t drelLogoState;
int32_t drelInstantRequest;
drelStatusRingState drelStatusRing;
static void (*gameTrace)(const char* step);   // kept across the state's resets
// Survives drelFrameStateReset, so the last clamped averaging window carries over a reset.
static int32_t runningAverageFrames = 10;

void drelSetGameTrace(void (*trace)(const char* step)) { gameTrace = trace; }

void drelTrace(const char* step) {
  if (gameTrace) gameTrace(step);
}

const drelMainState* drelGetMainState(void) { return &M; }
KLSCENE* drelMainGameScene(void) { return M.gameScene; }
KLSCENE* drelMainGuiScene(void) { return M.guiScene; }
klFont* drelMainTextFont(void) { return M.textFont; }
klFont* drelMainDialogFont(void) { return M.dialogFont; }

void drelMainSetScenes(KLSCENE* game, KLSCENE* gui) {
  M.gameScene = game;
  M.guiScene = gui;
}

void drelMainSetTextFont(klFont* font) { M.textFont = font; }
void drelMainSetDialogFont(klFont* font) { M.dialogFont = font; }
void drelMainSetBenchmark(int on) { M.benchmark = on; }

// A toolTipId of -1 means no tool-tip is pending. A versionTimer of -10 is below the -2 at which
// stepVersion stops drawing, so no version text shows until logosEnd sets the timer to 3.
void drelFrameStateReset(void) {
  M = drelMainState();
  drelLogoState = DREL_LOGO_NONE;
  drelInstantRequest = DREL_INSTANT_NONE;
  drelStatusRing = drelStatusRingState();
  M.toolTipId = -1;
  M.versionTimer = -10.0f;
}

// A missing global, or one that is not a function, is silently skipped.
void drelCallScriptFunction(const char* name) {
  drelScript([&] {
    lua_Object f = lua_getglobal(name);
    if (lua_isfunction(f)) lua_callfunction(f);
  });
}

static void setScriptNumber(const char* name, double value) {
  drelScript([&] {
    lua_pushnumber(value);
    lua_setglobal(name);
  });
}

static void showText(int id) {
  char text[256];
  drelStringGetA(id, 255, text);
  ztUserMessage("%s", text);
}

void drelDebugText(int column, int row, const char* format, ...) {
  char text[2048];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // Positions lie on a 0.04 grid: column 1, row 23 draws at (0.04, 0.92) with 0.04-sized glyphs.
  // Without a text font the formatted text is discarded.
  if (M.textFont) klFontDrawText(M.textFont, text, column * 0.04f, row * 0.04f, 0.04f, 0.04f, 0);
}

// Script functions.

int drelGetShowStatus(void) { return M.showStatus; }
void drelSetShowStatus(int flag) { M.showStatus = flag; }
int drelToggleShowStatus(void) { return M.showStatus = !M.showStatus; }

int drelMallocToggleStats(void) {
  M.heapOverlay = !M.heapOverlay;
  // The stats are refreshed when the overlay is turned on, so its first frame shows current
  // numbers.
  if (M.heapOverlay) ztUpdateHeapStats();
  return M.heapOverlay;
}

static void releaseRecord(ztResourceRecord** r) {
  if (*r) ztReleaseResource(*r);
  *r = nullptr;
}

void drelPlayDemo(const char* name) {
  // The previous demo's record is released first, so repeated calls hold at most one.
  releaseRecord(&M.demo);
  drelLuaRunScript("defaultopt");
  drelLuaRunScript("defaultkeys");
  char file[256];
  snprintf(file, sizeof file, "%s", name ? name : "");
  ztResourceRecord* r = ztFindResource(file, ".klm");
  // The record is kept in M.demo even when it has no data, so that the next call or stepDemoEnd
  // releases it.
  M.demo = r;
  if (!r) return;
  ztGetResource(r);
  if (!r->data) return;
  ztPlayBack(r->data, (int)r->size);
  drelShowDemoCaption(0, 0.0667f, 1.0f, 0.05f, DREL_TEXT_DEMO_CAPTION);
  // Set only when playback has really started, since stepDemoEnd reads this flag to detect a
  // demo's end.
  M.demoPlaying = 1;
}

void drelPlayVMUDemo(const char* name) { drelPlayDemo(name); }

void drelExitGame(void) {
  // The exit picture then runs through drelLogoUpdate: 5 seconds at full brightness between the
  // fades.
  drelLogoState = DREL_LOGO_EXIT;
  M.logoFirstFrame = 1;
  M.logoHold = 5.0f;
  M.logoBrightness = 0;
}

void drelShowInstantSaveMessage(int stringId) { M.toolTipId = stringId; }

void drelRequestInstantSave(const char* name, const char* description) {
  snprintf(M.saveName, sizeof M.saveName, "%s", name ? name : "");
  snprintf(M.saveDesc, sizeof M.saveDesc, "%s", description ? description : "");
  // Only recorded here; stepInstant writes the save later in the frame.
  drelInstantRequest = DREL_INSTANT_SAVE;
}

void drelRequestInstantLoad(const char* name) {
  snprintf(M.saveName, sizeof M.saveName, "%s", name ? name : "");
  drelInstantRequest = DREL_INSTANT_LOAD;
}

// The logo sequence and the exit picture.

static void logoSound(int i, const char* name) {
  ztResourceRecord* r = ztFindResource(name, ".wav");
  M.logoSound[i] = r;
  if (!r) return;
  auto* master = static_cast<ztSoundInstance*>(ztGetResource(r));
  if (!master) return;
  ztSoundInstance* s = ztSndCreateInstance(master);
  M.logoVoice[i] = s;
  if (!s) return;
  s->voice = 1;
  ztSndPlay(s, 0, 0, 0);
}

ztResourceRecord* drelTakeTexture(const char* name) {
  ztResourceRecord* r = klTextureFind(name);
  if (r) ztGetResource(r);
  return r;
}

static void preload(const char* name) {
  if (ztResourceRecord* r = ztFindResource(name, ".tex")) ztDemandResource(r);
}

static void logoFade(float dt) {
  drelMainState& m = M;
  if (m.logoHold > 0) {
    // Brightness rises at 3 per second (about 0.33 s to full), then the hold counts down, then
    // brightness falls at 3 per second. A hold of 2 takes about 2.67 s in all.
    if (m.logoBrightness < 1.0f) m.logoBrightness = std::fmin(1.0f, m.logoBrightness + 3.0f * dt);
    else m.logoHold -= dt;
  } else {
    m.logoBrightness = std::fmax(0.0f, m.logoBrightness - 3.0f * dt);
  }
}

static bool logoDone(void) {
  // A pause command skips the rest of the current logo.
  return (M.logoHold <= 0 && M.logoBrightness <= 0) || klGetCommandValue(DREL_COM_PAUSE) > 0;
}

static void logosEnd(void) {
  drelMainState& m = M;
  drelLogoState = DREL_LOGO_NONE;
  for (int i = 0; i < 2; i++) {
    releaseRecord(&m.logoTexture[i]);
    releaseRecord(&m.logoSound[i]);
    if (m.logoVoice[i]) ztSndFree(m.logoVoice[i]);
    m.logoVoice[i] = nullptr;
  }
  drelNewGame(0, 0, 1);
  m.versionTimer = 3.0f;
}

void drelLogoUpdate(void) {
  drelMainState& m = M;
  float dt = ztGetDeltaT();
  // The flag is captured and cleared at once, so resources are fetched only on a state's first
  // frame.
  bool first = m.logoFirstFrame;
  m.logoFirstFrame = 0;
  switch (drelLogoState) {
    // START only sets up the publisher logo; its drawing begins on the next frame.
    case DREL_LOGO_START:
      drelLogoState = DREL_LOGO_PUBLISHER;
      m.logoFirstFrame = 1;
      m.logoHold = 2.0f;
      m.logoBrightness = 0;
      return;
    case DREL_LOGO_PUBLISHER:
    case DREL_LOGO_MAKER: {
      int i = drelLogoState == DREL_LOGO_PUBLISHER ? 0 : 1;
      // Each logo loads its own texture, preloads the next picture's texture and plays its sound.
      if (first) {
        static const char* const kLogo[2][3] = {{"tessarylogo", "hollinlogo", "tslogo_fade"},
                                                {"hollinlogo", "titlescreen", "hollinlogo_fade"}};
        m.logoTexture[i] = drelTakeTexture(kLogo[i][0]);
        preload(kLogo[i][1]);
        logoSound(i, kLogo[i][2]);
      }
      logoFade(dt);
      klDrawLoadingScreen(m.logoTexture[i], nullptr, m.logoBrightness, -1.0f);
      if (!logoDone()) return;
      // After the second logo, logosEnd releases both logos' resources, starts a new game and
      // shows the version text for 3 seconds.
      if (i == 1) {
        logosEnd();
        return;
      }
      drelLogoState = DREL_LOGO_MAKER;
      m.logoFirstFrame = 1;
      m.logoHold = 2.0f;
      return;
    }
    case DREL_LOGO_EXIT:
      if (first) {
        m.logoTexture[0] = drelTakeTexture("demoupsell1");
        drelShowLegalMumboJumbo(0);
        drelShowUpsellText(1);
      }
      logoFade(dt);
      klDrawLoadingScreen(m.logoTexture[0], nullptr, m.logoBrightness, -1.0f);
      // The upsell text is hidden once the hold ends; the game exits only after the fade-out.
      if (m.logoHold <= 0) drelShowUpsellText(0);
      if (m.logoHold <= 0 && m.logoBrightness <= 0) {
        drelLogoState = DREL_LOGO_NONE;
        releaseRecord(&m.logoTexture[0]);
        ztExitGame();
      }
      return;
    default:
      return;
  }
}

// The frame's steps.

namespace {

// Set by stepCounter at the frame's start and read by stepSwap to measure CPU and frame time.
double frameStart;   // seconds of the host's 64-bit counter
bool frameEnded;     // a step ended the program's frame

bool hadInput(void) { return ztHasInputEvents() != 0; }

void stepCounter(void) { frameStart = ztGetTime(); }
void stepResources(void) { ztUpdateResources(); }

void stepStatistics(void) {
  if (KLSCENE* s = M.gameScene) s->treesVisited = s->objectsRegistered = s->slotsUpdated = 0;
}

void stepCommands(void) { klUpdateControl(); }
void stepConScheme(void) { drelCallScriptFunction("SetConScheme"); }

void stepBenchmarkStart(void) {
  // Timing starts at the fifth counted frame, so the first frames of the run are left out of the
  // benchmark.
  if (M.benchmark && M.benchmarkFrames == 5) M.benchmarkStart = ztGetTime();
}

void stepDemoEnd(void) {
  drelMainState& m = M;
  if (!m.demoPlaying || ztIsPlayingBack()) return;
  if (m.benchmark) {
    char text[256];
    drelStringGetA(DREL_TEXT_BENCHMARK, 255, text);
    double seconds = ztGetTime() - m.benchmarkStart;
    // Frames after the fifth divided by the seconds since then: 305 frames in 10 s give 30 fps. A
    // short run gives 0.
    double fps = m.benchmarkFrames > 5 && seconds > 0 ? (m.benchmarkFrames - 5) / seconds : 0.0;
    ztVideoDestroyWindow();
    ztInputShutdown();
    ztPumpMessages();
    ztUserMessage("%s %f", text, fps);
    ztQuit(0);
    // Stops drelFrameRun from running the later steps after the quit.
    frameEnded = true;
    return;
  }
  // A demo outside the benchmark returns to a new game and drops its caption and record.
  drelNewGame(-1, -1, 1);
  m.demoPlaying = 0;
  drelHideDemoCaption();
  releaseRecord(&m.demo);
}

void stepSimulationPrep(void) {
  drelPauseCameraUpdate();
  drelDilateUpdate();
  drelDialogUpdate();
  drelGobSyncApply();
}

void stepFlushClear(void) {
  // Objects deleted during the last frame are flushed before this frame's lists are built and
  // drawn.
  if (M.gameScene) klGobFlushDeleted(M.gameScene);
  if (M.guiScene) klGobFlushDeleted(M.guiScene);
  ztClearScreen();
}

void stepLogos(void) {
  if (drelLogoState != DREL_LOGO_NONE) drelLogoUpdate();
}

void showToolTip(void) {
  if (M.toolTipId == -1) return;
  drelShowToolTipMessage(0.1f, 0.05f, 0.8f, 0.1f, 2.0f, M.toolTipId);
  M.toolTipId = -1;
}

void stepInstant(void) {
  drelMainState& m = M;
  // A save request moves to THUMBNAIL and is finished on the next frame; loads and thumbnails end
  // at NONE.
  switch (drelInstantRequest) {
    case DREL_INSTANT_SAVE:
      // A refused save shows no tool-tip, not even at a load asked for
      // before the thumbnail's frame.
      if (!drelInstantSaveWrite(m.saveName)) m.toolTipId = -1;
      drelSaveFileSetDesc(m.saveName, m.saveDesc);
      drelInstantRequest = DREL_INSTANT_THUMBNAIL;
      break;
    case DREL_INSTANT_LOAD:
      // The tool-tip tells of a save or load that happened only. A load's
      // waits for the level change it asked for, which clears the dialogs.
      if (drelInstantLoadBegin(m.saveName)) m.loadToolTip = 1;
      else m.toolTipId = -1;
      drelInstantRequest = DREL_INSTANT_NONE;
      break;
    case DREL_INSTANT_THUMBNAIL:
      if (drelInstantSaveThumbnail(m.saveName)) showToolTip();
      else m.toolTipId = -1;
      drelInstantRequest = DREL_INSTANT_NONE;
      break;
    default:
      break;
  }
}

void stepLevelChange(void) {
  if (drelLevelChangePending()) drelChangeLevel();   // clears the pending flag itself
  // Set only by a load that stepInstant began, so the tool-tip waits for the level change.
  if (!M.loadToolTip) return;
  M.loadToolTip = 0;
  // Only a load the level script read and resolved is told of.
  if (drelInstantLoadCompleted()) showToolTip();
  else M.toolTipId = -1;
}

void stepPlayMode(void) { drelApplyPendingPlayMode(); }
void stepCameraCheat(void) { drelCameraCheatUpdate(); }

void stepRooms(void) {
  if (drelDeathGetState() != 4) drelRoomsUpdate();
}

void stepLists(void) {
  if (M.gameScene) klSceneBuildLists(M.gameScene);
  if (M.guiScene) klSceneBuildLists(M.guiScene);
}

void stepUpdate(void) {
  // While paused, the scenes are not updated; only the paused update and the player's distance
  // fade run. The death update runs either way.
  if (!drelIsGamePaused()) {
    if (M.gameScene) {
      drelSceneProbeGround(M.gameScene);
      klSceneUpdate(M.gameScene);
    }
    if (M.guiScene) klSceneUpdate(M.guiScene);
  } else {
    drelPausedUpdate();
    drelPlayerDistanceFade(drelGetPlayerGob());
  }
  drelDeathFrameUpdate();
}

void stepRender(void) {
  if (M.gameScene) klSceneRender(M.gameScene);
  // The depth clear lets the GUI scene draw over the game scene, and the health bar is drawn last.
  ztClearDepth();
  ztBegin2D();
  if (M.guiScene) klSceneRender(M.guiScene);
  ztBegin2D();
  drelHealthBarDraw();
}

void stepVersion(void) {
  float& t = M.versionTimer;
  M.versionAlpha = 0;
  if (t <= -2.0f) return;
  // Alpha stays 0.9 while the timer is positive, then falls 0.45 per second: t = -1 gives 0.45,
  // and at -2 drawing stops.
  float alpha = t > 0 ? 0.9f : 0.9f + 0.45f * t;
  ztSetColor(1, 0, 0, alpha);
  if (drelGetPlayMode() != 4) {
    M.versionAlpha = alpha;
    drelDebugText(1, 23, "%s", "1.000");
  }
  // The timer runs down even in play modes that hide the text.
  t -= ztGetDeltaT();
}

void stepOverlayColour(void) {
  ztBegin2D();
  ztSetColor(0.8f, 0.8f, 0.8f, 1.0f);
}

void stepHud(void) {
  // The HUD is drawn by the player's class through its registered function, only while player and
  // GUI objects exist and the GUI object is not in stasis.
  if (drelScene.playerObject == KLGOB_NONE) return;
  KLGOB* player = klGobFromHandle(drelScene.playerObject);
  KLGOB* gui = klGobFromHandle(drelScene.guiObject);
  if (!player || !gui || klGobIsStasis(gui)) return;
  if (drelHudFn draw = drelKindsFindHud(drelGobClassId(player))) draw(player);
}

void stepInterface(void) {
  drelGlobalTimerUpdate();
  if (drelControl.showMenu) drelMenuUpdate();
  drelDialogDraw();
  if (drelControl.mousePointer) drelPointerUpdate();
  if (drelControl.showConsole) kluUpdateConsole();
}

// Each stats array holds four used values followed by four free values.
void heapRows(int row, const int32_t v[8]) {
  drelDebugText(1, row, "Used: m[%7d] b[%5d] l[%7d] a[%7d]", v[0], v[1], v[2], v[3]);
  drelDebugText(1, row + 1, "Free: m[%7d] b[%5d] l[%7d] a[%7d]", v[4], v[5], v[6], v[7]);
}

void stepHeap(void) {
  if (!M.heapOverlay) return;
  int32_t small[8], medium[8], large[8];
  ztGetSmallHeapStats(small);
  ztGetMediumHeapStats(medium);
  ztGetLargeHeapStats(large);
  drelDebugText(1, 10, "Large Heap:");
  heapRows(11, large);
  drelDebugText(1, 13, "Medium Heap:");
  heapRows(14, medium);
  drelDebugText(1, 16, "Small Heap:");
  heapRows(17, small);
}

void stepDimming(void) {
  drelMainState& m = M;
  m.idleTime += ztGetDeltaT();
  if (!hadInput() && drelGetIdleDim()) {
    if (m.idleTime > 300.0f) {
      // After 300 s without input the quad's alpha grows 0.375 per second up to 0.75 at 302 s: 301
      // s gives 0.375.
      m.dimAlpha = m.idleTime >= 302.0f ? 0.75f : (m.idleTime - 300.0f) * 0.375f;
      klDrawFadeQuad(m.dimColour[0], m.dimColour[1], m.dimColour[2], m.dimAlpha, 1, 1);
    }
  } else {
    // Any input, or idle dimming turned off, restarts the count and clears the colour and alpha.
    m.idleTime = 0;
    m.dimColour[0] = m.dimColour[1] = m.dimColour[2] = m.dimColour[3] = 0;
    m.dimAlpha = 0;
  }
}

// The script's g_runningaverage within 1 to 32, written back.
int runningAverage(void) {
  drelScript([] {
    lua_Object o = lua_getglobal("g_runningaverage");
    if (lua_isnumber(o)) {
      double v = lua_getnumber(o);
      // The negated test also catches NaN: 0.5 or NaN gives 1, and values above DREL_RING give
      // DREL_RING.
      runningAverageFrames = !(v >= 1) ? 1 : v > (double)DREL_RING ? DREL_RING : (int32_t)v;
    }
    if (runningAverageFrames < 1) runningAverageFrames = 1;
    if (runningAverageFrames > DREL_RING) runningAverageFrames = DREL_RING;
  });
  // Writing back lets the script see the value actually used.
  setScriptNumber("g_runningaverage", runningAverageFrames);
  return runningAverageFrames;
}

void stepRings(void) {
  drelMainState& m = M;
  drelStatusRingState& r = drelStatusRing;
  int n = runningAverage();
  if (r.index < 0 || r.index >= DREL_RING) r.index = 0;
  r.samples[0][r.index] = m.lastFrameMs;
  r.samples[1][r.index] = m.lastCpuMs;
  r.samples[2][r.index] = m.lastFrameMs > 0 ? 1000.0f / m.lastFrameMs : 0.0f;
  for (int k = 0; k < 3; k++) {
    float sum = 0;
    // Only the first n slots are averaged, and stepRingIndex wraps the write index at the same n,
    // so writes and averages cover the same window.
    for (int i = 0; i < n; i++) sum += r.samples[k][i];
    m.averages[k] = sum / (float)n;
  }
}

void stepStatus(void) {
  drelMainState& m = M;
  if (!m.showStatus) return;
  ztSetColor(0.8f, 0.8f, 0.8f, 1.0f);
  drelDebugText(1, 2, "Texture Mem: %d bytes", (int)ztGetTextureMemory());
  drelDebugText(1, 4, "Frame Time: %.2f ms", m.averages[0]);
  drelDebugText(1, 3, "CPU Time: %.2f ms", m.averages[1]);
  drelDebugText(1, 5, "FPS: %3.0f", m.averages[2]);
  // The bars use 0.02 screen units per millisecond: 25 ms of CPU draws 0.5 wide in blue, and the
  // rest of the frame time follows in green.
  float cpu = m.averages[1] * 0.02f, whole = m.averages[0] * 0.02f;
  klDrawRect(-1.0f, 0.9f, cpu, 0.04f, 0, 0, 1, 0.25f);
  klDrawRect(-1.0f + cpu, 0.9f, std::fmax(0.0f, whole - cpu), 0.04f, 0, 1, 0, 0.25f);
  for (float x : {-0.6667f, -0.3333f, 0.0f, 0.3333f}) klDrawRect(x, 0.9f, 0.02f, 0.04f, 1, 0, 0, 0.25f);
}

void stepRingIndex(void) {
  if (++drelStatusRing.index >= runningAverageFrames) drelStatusRing.index = 0;
}

void stepEnd2D(void) {
  ztEnd2D();
  // The count of frames drawn, which stepBenchmarkStart and stepDemoEnd use.
  if (M.benchmark) M.benchmarkFrames++;
}

void stepSound(void) { ztSndUpdate(); }

void stepCollect(void) {
  // Lua garbage is collected once every 5 frames.
  if (++M.gcCounter >= 5) {
    lua_collectgarbage(0);
    M.gcCounter = 0;
  }
}

double lastSwapEnd;   // seconds, when the previous frame's swap returned

// A demo shows each recorded frame for the time it was recorded with, so
// that it plays at the speed it was played in; a frame loop that draws far
// faster would run it through in a moment. The benchmark plays as fast as
// it can: that is what it measures.
void paceDemo(double end) {
  if (!M.demoPlaying || M.benchmark || !ztIsPlayingBack()) return;
  // A recording may hold frames up to a day long; the game steps at most
  // 0.1 s of one, so waiting longer would only freeze the window.
  const double due = lastSwapEnd + std::fmin(ztGetRealDeltaT(), 0.1f);
  // Sleeps off the rest of the due time: with a step of 0.05 s and 0.02 s already gone since the
  // last swap, it sleeps 30 ms.
  if (end < due) ztSleep((int)((due - end) * 1000.0));
}

void stepSwap(void) {
  double cpuEnd = ztGetTime();
  ztSwapBuffers();
  double end = ztGetTime();
  // CPU time stops before the swap, while frame time includes it.
  M.lastCpuMs = (float)((cpuEnd - frameStart) * 1000.0);
  M.lastFrameMs = (float)((end - frameStart) * 1000.0);
  paceDemo(end);
  // Taken after any pacing sleep, so the next frame's due time counts from here.
  lastSwapEnd = ztGetTime();
  ztMarkTime();
}

void stepSlowGuard(void) {
  drelMainState& m = M;
  // Only frames during the logos count, and any faster frame resets the count. More than 10 slow
  // frames in a row end the program with the slow-machine text.
  if (drelLogoState != DREL_LOGO_NONE && m.lastFrameMs > 300.0f) m.slowFrames++;
  else m.slowFrames = 0;
  if (m.slowFrames > 10) {
    m.slowFrames = 0;
    showText(DREL_TEXT_SLOW_MACHINE);
    ztQuit(0);
  }
}

void stepAttractEnd(void) {
  // An attractTimer of -1 marks a demo started by stepAttract.
  if (M.attractTimer != -1.0f) return;
  if (ztIsPlayingBack()) {
    // A player who presses a key or a button wants to play, not to watch:
    // the demo ends (the title comes back with the next frames).
    ztInputCode code;
    if (ztGetPressedCode(&code)) ztStopPlayBack();
    return;
  }
  // After the demo, the opt and keys scripts run and a new game starts; the timer goes back to 0
  // for the next countdown.
  drelLuaRunScript("opt");
  drelLuaRunScript("keys");
  drelNewGame(0, 0, 1);
  M.attractTimer = 0;
}

void stepAttract(void) {
  drelMainState& m = M;
  // Counting happens only on level 0 with no menu and no console input.
  if (drelGetCurrentLevel() != 0 || drelControl.showMenu || kluGetConsole()->inputActive) return;
  m.attractTimer += ztGetDeltaT();
  if (hadInput()) {
    m.attractTimer = 0;
  } else if (m.attractTimer > 10.0f) {
    m.attractTimer = -1.0f;
    setScriptNumber("playdemo", 1);
    drelNewGame(1, 5, 1);
  }
}

struct FrameStep {
  const char* name;
  void (*run)(void);
};

// The order matters: the counter comes first for the frame timing, deletions are flushed before
// lists are built, update comes before render, and swap comes after all drawing.
const FrameStep kFrame[DREL_FRAME_STEPS] = {
    {"counter", stepCounter},
    {"resources", stepResources},
    {"statistics", stepStatistics},
    {"commands", stepCommands},
    {"SetConScheme", stepConScheme},
    {"benchmark start", stepBenchmarkStart},
    {"demo end", stepDemoEnd},
    {"orbit, dilation, dialogs, sync", stepSimulationPrep},
    {"flush, clear", stepFlushClear},
    {"logos", stepLogos},
    {"instant requests", stepInstant},
    {"level change", stepLevelChange},
    {"play mode", stepPlayMode},
    {"camera cheat", stepCameraCheat},
    {"rooms", stepRooms},
    {"lists", stepLists},
    {"update", stepUpdate},
    {"render", stepRender},
    {"version", stepVersion},
    {"overlay colour", stepOverlayColour},
    {"hud", stepHud},
    {"interface", stepInterface},
    {"heap", stepHeap},
    {"dimming", stepDimming},
    {"rings", stepRings},
    {"status", stepStatus},
    {"ring index", stepRingIndex},
    {"end 2d", stepEnd2D},
    {"sound", stepSound},
    {"collection", stepCollect},
    {"swap", stepSwap},
    {"slow guard", stepSlowGuard},
    {"attract end", stepAttractEnd},
    {"attract", stepAttract},
};

}  // namespace

// The frame's picture a second time within one frame (the save's
// thumbnail): the interface is drawn only, so that no input is taken twice
// and no timer runs out outside its own step.
void drelFrameDrawLayers(void) {
  stepRender();
  stepOverlayColour();
  stepHud();
  // The draw calls replace the timer and menu updates, so the second picture advances neither.
  drelGlobalTimerDraw();
  if (drelControl.showMenu) drelMenuDraw();
  drelDialogDraw();
  if (drelControl.mousePointer) drelPointerUpdate();
  if (drelControl.showConsole) kluUpdateConsole();
}

// Out-of-range indices give null.
const char* drelFrameStepName(int i) { return i >= 0 && i < DREL_FRAME_STEPS ? kFrame[i].name : nullptr; }

void drelFrameRun(void) {
  frameEnded = false;
  for (const FrameStep& s : kFrame) {
    // The name is traced before the step runs, so the last name traced is the step in progress.
    drelTrace(s.name);
    s.run();
    if (frameEnded) return;
  }
}
