// The game's entry points as the platform calls them: start-up, command
// line, frame, shutdown and the Alt+F4 handler. Shutdown takes down only
// what start-up brought up, so a start that ended early (no configuration)
// still ends in order.
#include <cstring>
#include <initializer_list>

#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelfactory.h"
#include "drel/drelframe.h"
#include "drel/drellua.h"
#include "drel/drellevel.h"
#include "drel/drelluagame.h"
#include "drel/drelmenu.h"
#include "drel/drelmode.h"
#include "drel/drelmove.h"
#include "drel/drelscript.h"
#include "drel/drelstr.h"
#include "kelm/klcommand.h"
#include "kelm/klfont.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "kelm/kllight.h"
#include "kelm/klpoly.h"
#include "kelm/klres.h"
#include "kelm/klscene.h"
#include "kelm/klstrtab.h"
#include "kelm/kltexture.h"
#include "kelm/klxform.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "zent/ztgame.h"
#include "zent/ztinput.h"
#include "zent/ztmain.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"

namespace {

// 0 nothing, 1 the script state, 2 the engine's parts and the fonts.
int started;

// Sets the named script global to 1 inside a script block.
void setGlobalOne(const char* name) {
  drelScript([&] {
    lua_pushnumber(1);
    lua_setglobal(name);
  });
}

// A configuration counts only when it set a video mode: everything after
// it draws into that window.
bool runConfiguration(void) {
  // config is tried first, then defaultconfig, stopping at the first that runs and leaves a
  // window. If neither reports success, a window that either one opened still counts.
  for (const char* name : {"config", "defaultconfig"})
    if (drelLuaRunScript(name) && ztGetWindow()) return true;
  return ztGetWindow() != 0;
}

void holdTexture(const char* name) {
  // Takes a reference that nothing here gives back, so the picture stays loaded for the run. A
  // missing picture is skipped.
  if (ztResourceRecord* r = ztFindResource(name, ".tex")) ztGetResource(r);
}

void startParts(void) {
  drelTrace("transform");
  klXformLoadIdentity();
  drelTrace("sound");
  ztSndInit();
  drelTrace("commands");
  klInitControl(150, 10);
  drelTrace("objects");
  klGobInit();
  drelTrace("lights");
  klLightInit();
  drelTrace("transform stack");
  klXformInit();
  drelTrace("renderer");
  klPolyhedronInit();
  drelTrace("textures");
  klTextureInit();
  drelTrace("menus");
  drelGuiInit();
  drelTrace("dialogs");
  drelDialogInit();
  drelTrace("scene state");
  drelSceneInit();
  drelTrace("scene graph");
  drelSceneGraphInit();
  drelTrace("death");
  drelDeathInit();
  drelTrace("sync");
  drelGobSyncInit();
}

}  // namespace

// The order is needed: the string table before the configuration check can show its message, the
// script state before setGlobalOne and any script, and startParts before the fonts, console and
// scenes.
void drelGameInit(void) {
  // A string table, models and star files decode from the first load on;
  // the no-configuration message needs the first.
  klStringTableInit();
  klModelInitHandlers();
  drelStarFileHandlers();
  drelTrace("script state");
  drelLuaUseGamePackage();
  drelLuaInit();
  // started = 1 records only the script state, so a shutdown after a failed configuration skips
  // the engine parts.
  started = 1;
  drelStatusRing.index = 0;
  setGlobalOne("pcdemo");
  drelTrace("string file");
  drelSetStringFile("drel");
  drelTrace("configuration");
  // On failure the message is shown and ztQuit is asked for. The return leaves started at 1.
  if (!runConfiguration()) {
    char text[256];
    drelStringGetA(DREL_TEXT_NO_CONFIGURATION, 255, text);
    ztUserMessage("%s", text);
    ztQuit(0);
    return;
  }
  drelTrace("tex");
  drelLuaRunScript("tex");
  drelFrameStateReset();
  drelControl = {1, 0, 0, 0, 1, 0};
  drelSetIdleDim(1);
  startParts();
  started = 2;
  drelTrace("fonts");
  drelMainSetTextFont(klFontCreate("font", 16, 16));
  drelMainSetDialogFont(klFontCreate("dialogfont", 16, 24));
  holdTexture("textbox1");
  holdTexture("textbox2");
  drelTrace("console");
  kluInitConsole(40, 30);
  drelTrace("scenes");
  KLSCENE* game = klSceneCreate();
  KLSCENE* gui = klSceneCreate();
  // Only the gui scene has world collision turned off; a null gui scene skips the flag.
  if (gui) gui->worldCollision = 0;
  drelMainSetScenes(game, gui);
  // The frame's record and the scene state are given the same pair.
  drelSceneSetScenes(game, gui);
  drelTrace("scripts");
  for (const char* name : {"drel", "local", "menu", "opt"}) drelLuaRunScript(name);
}

void drelGameCommandLine(const char* commandLine) {
  // Only the exact argument -test starts the benchmark: the status overlay goes on and a new game
  // begins at once. Any other line, or none, starts the logo sequence.
  if (commandLine && strcmp(commandLine, "-test") == 0) {
    drelMainSetBenchmark(1);
    setGlobalOne("playdemo");
    drelSetShowStatus(1);
    drelNewGame(1, 5, 1);
  } else {
    drelLogoState = DREL_LOGO_START;
  }
}

void drelGameFrame(void) { drelFrameRun(); }

void drelGameShutdown(void) {
  // The menus, the scene graph and the other engine parts go down only when startParts ran. The
  // string table, input and fonts go down in every case.
  if (started >= 2) {
    drelTrace("menus");
    drelGuiShutdown();
    drelTrace("scene graph");
    drelSceneGraphShutdown();
  }
  drelTrace("string table");
  drelStringShutdown();
  if (started >= 2) {
    drelTrace("renderer");
    klPolyhedronShutdown();
    drelTrace("lights");
    klLightShutdown();
    drelTrace("commands");
    klFreeControl();
    drelTrace("console");
    kluFreeConsole();
    drelTrace("sound");
    ztSndShutdown();
  }
  drelTrace("input");
  ztInputShutdown();
  drelTrace("fonts");
  if (klFont* f = drelMainTextFont()) klFontFree(f);
  if (klFont* f = drelMainDialogFont()) klFontFree(f);
  // The pointers are cleared after freeing, so a second shutdown frees nothing twice.
  drelMainSetTextFont(nullptr);
  drelMainSetDialogFont(nullptr);
  started = 0;
}

void drelCallOnF4(void) { drelCallScriptFunction("OnF4"); }
void drelGamePrint(const char* text) { kluConsolePrint("%s", text); }

void drelCallGetTexInfo(const char* resourceName, ztTexOptions* options) { drelLuaGetTexInfo(resourceName, options); }
