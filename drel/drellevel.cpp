/*
 * Runs level changes, the resources tied to a level or section, and the on-screen countdown timer.
 * drelRequestLevel and drelRequestInstantLevel only record the level, checkpoint and section and
 * set pending. drelChangeLevel later releases what the new place does not share, resets scenes,
 * dialogs, pause and time, and calls the script function level. It then lets an unfinished instant
 * load end, and only after that records the new level and section. Every demand and release goes
 * through held, which counts this module's own references so a release never goes past them.
 */
#include "drel/drellevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "drel/dreldamage.h"
#include "drel/dreldialog.h"
#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drelhealth.h"
#include "drel/drelinstant.h"
#include "drel/drelkinds.h"
#include "drel/dreloptions.h"
#include "drel/drelpause.h"
#include "drel/drelmode.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"
#include "drel/drelscript.h"
#include "kelm/klhooks.h"
#include "drel/drelstr.h"
#include "kelm/klres.h"
#include "kelm/klscene.h"
#include "klu/kluconsole.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"

namespace {

// -1 means no level or section yet; drelChangeLevel sets both once the level script has run.
int currentLevel = -1, currentSection = -1;
// The request drelChangeLevel acts on: a checkpoint of -1 marks an instant load, and a section of
// -1 means the checkpoint's section.
int pending = 0, drelRequestedLevel = -1, drelRequestedCheckpoint = -1, drelRequestedSection = -1;
// Per section, the records drelSectionAddRes listed; they are demanded when the section is entered
// and released when it is left.
klList drelSectionRes[DREL_SECTIONS];   // of ztResourceRecord*
// drelLevelRes is released with the level and drelTempRes by drelDumpAllTempRes; drelPreloadRes
// can put one record in both lists.
klList drelLevelRes, drelTempRes;

// References this module holds, so that a dump never releases one that
// another part of the game took.
std::unordered_map<ztResourceRecord*, int> held;

// A duration of 0 means no timer runs; text holds the last string drawn and is empty when nothing
// shows.
struct {
  float duration, start;
  char text[16];
} timer;

bool validSection(int s) { return s >= 0 && s < DREL_SECTIONS; }
ztResourceRecord* recordAt(const klList* l, int i) { return reinterpret_cast<ztResourceRecord*>(klListGet(l, i)); }

// Each demand is counted, so the releases that follow match it one for one.
void demand(ztResourceRecord* r) {
  ztDemandResource(r);
  held[r]++;
}

// Skips a record this module never demanded or has already released as often as it demanded it:
// demanded twice and released three times calls ztReleaseResource twice. A record in both lists is
// therefore not released twice.
void release(ztResourceRecord* r) {
  auto it = held.find(r);
  if (it == held.end()) return;
  ztReleaseResource(r);
  if (--it->second == 0) held.erase(it);
}

void releaseList(klList* l) {
  for (int i = 0; i < l->count; i++) release(recordAt(l, i));
}

// "name.ext" into its parts; false for no dot or parts too long.
bool splitName(const char* resource, char* name, char* ext, bool lower) {
  if (!resource) return false;
  const char* dot = strrchr(resource, '.');
  if (!dot) return false;
  const size_t n = (size_t)(dot - resource), e = strlen(dot);
  if (n > 23 || e > 7) return false;
  memcpy(name, resource, n);
  name[n] = 0;
  memcpy(ext, dot, e + 1);
  if (lower)
    for (char* c = name; *c; c++)
      if (*c >= 'A' && *c <= 'Z') *c = (char)(*c - 'A' + 'a');
  return true;
}

ztResourceRecord* lookUp(const char* resource, bool lower) {
  char name[24], ext[8];
  return splitName(resource, name, ext, lower) ? klResourceLookup(name, ext) : nullptr;
}

// Saves and save points keep a level in a signed byte; -1 is no level. A
// level past that would be saved as another level, or not at all.
bool levelKept(int level) { return level >= -1 && level <= INT8_MAX; }

// A level outside the signed byte's range is refused before anything changes; otherwise music,
// sound environment and clear colour are reset and the level is only queued.
void levelStart(int level, int checkpoint, int clear) {
  if (!levelKept(level)) {
    kluConsolePrint("Level start refused: %d is not a level", level);
    return;
  }
  drelSetCurrentLevel(level);
  drelSetCurrentCheckpoint(checkpoint);
  ztSndSwitchMusic(-1);
  ztSndSetEnvironment(0);
  ztSetClearColor(0, 0, 0);
  if (clear) {
    ztClearScreen();
    ztSwapBuffers();
  }
  drelRequestLevel(level, checkpoint);
}

// Publishes levelchanged and sectionchanged as script globals, then calls the global level with
// level, checkpoint and section; if level is not a function, a script error is raised instead.
void callLevel(int level, int checkpoint, int levelChanged, int sectionChanged, int section) {
  drelScript([&] {
    lua_pushnumber(levelChanged);
    lua_setglobal("levelchanged");
    lua_pushnumber(sectionChanged);
    lua_setglobal("sectionchanged");
    lua_Object f = lua_getglobal("level");
    if (!lua_isfunction(f)) {
      lua_error("level is not a function");
      return;
    }
    lua_pushnumber(level);
    lua_pushnumber(checkpoint);
    lua_pushnumber(section);
    lua_callfunction(f);
  });
}

// The rooms, the resource lists and the checkpoints, all let go.
void freeLists(void) {
  drelRoomsFree();
  for (klList& l : drelSectionRes) klListFree(&l, ZT_HERE);
  klListFree(&drelLevelRes, ZT_HERE);
  klListFree(&drelTempRes, ZT_HERE);
  drelCheckpointsReset();
}

}  // namespace

void drelNewGame(int level, int checkpoint, int clear) { levelStart(level, checkpoint, clear); }
void drelStartLevel(int level, int checkpoint) { levelStart(level, checkpoint, 1); }

void drelRequestLevel(int level, int checkpoint) {
  drelRequestedLevel = level;
  drelRequestedCheckpoint = checkpoint;
  drelRequestedSection = -1;
  pending = 1;
}

// Unlike drelRequestLevel, it sets the current level at once and stops music here; checkpoint -1
// makes drelLoadLevelIsInstant answer 1.
void drelRequestInstantLevel(int level, int section) {
  ztSndSwitchMusic(-1);
  ztSndSetEnvironment(0);
  drelRequestedLevel = level;
  drelRequestedCheckpoint = -1;
  drelRequestedSection = section;
  pending = 1;
  drelSetCurrentLevel(level);
}

// Prefers an instant load of the last save file and falls back to the auto-save.
void drelRestartGame(void) {
  if (const char* save = drelGetLastSaveFile()) {
    drelRestartInstantLoad(save);
    return;
  }
  drelRestartFromAutoSave();
}

void drelRestartFromAutoSave(void) {
  drelAutoSave a;
  if (drelReadAutoSave(&a)) {
    drelSetDifficulty(a.difficulty);
    const int current = drelGetCurrentLevel();
    // The difficulty is taken even when the level does not match. Every level from 10 on counts as
    // 10: an auto-save of 10 while at 12 restarts 10, but an auto-save of 3 while at 4 starts
    // level 0, checkpoint 0.
    if (a.level == current || (a.level == 10 && current >= 10)) {
      drelRequestLevel(a.level, a.checkpoint);
      return;
    }
  }
  drelRequestLevel(0, 0);
}

int drelLoadLevelIsInstant(void) { return drelRequestedCheckpoint == -1; }
int drelLevelChangePending(void) { return pending; }
int drelGetLevel(void) { return drelRequestedLevel; }
int drelGetRequestedCheckpoint(void) { return drelRequestedCheckpoint; }
int drelGetSection(void) { return currentSection; }
int drelGetCurrentLevelNumber(void) { return currentLevel; }

void drelChangeLevel(void) {
  // Cleared first, so a request the level script makes stays pending for the next frame.
  pending = 0;
  const int level = drelRequestedLevel, checkpoint = drelRequestedCheckpoint, section = drelRequestedSection;
  const bool sameLevel = level == currentLevel;
  int s = section;
  // A checkpoint start within the same level takes its section from the checkpoint as defined
  // before the script runs again.
  if (s == -1 && sameLevel) s = drelCheckpointGetSection(checkpoint);
  // The current section's records stay held only when both level and section are unchanged.
  if (!(sameLevel && s == currentSection) && validSection(currentSection)) releaseList(&drelSectionRes[currentSection]);
  if (!sameLevel) drelReleaseLevelRes();
  drelRoomsFree();
  // The lists are cleared, not released, because the level script fills them again through
  // drelSectionAddRes.
  for (klList& l : drelSectionRes) klListClear(&l, ZT_HERE);

  drelDialogDestroy();
  drelHideBossHealthBar();
  if (KLSCENE* game = drelGetScene()) klSceneReset(game);
  if (KLSCENE* gui = drelGetGuiScene()) klSceneReset(gui);

  ztSndStopMusic(-1);
  drelPauseGame(0);
  drelDeathReset();
  drelBlinkReset();
  ztSetTimePaused(0);
  drelDilateStop();
  drelPauseCameraStop(0);
  drelDialogClearAll();
  drelSetGlobalTimer(0);

  const int levelChanged = !sameLevel, sectionChanged = s != currentSection;
  callLevel(level, checkpoint, levelChanged, sectionChanged, s);
  // Must come after the script and before the new level and section are recorded: it resolves or
  // drops an instant load the script left unfinished.
  drelInstantLevelBuilt();

  // A request the script made waits for the next frame and changes nothing
  // of this one: the section is the one asked for, or the checkpoint's as
  // the script has just defined it.
  currentSection = section != -1 ? section : drelCheckpointGetSection(checkpoint);
  currentLevel = level;
  // A checkpoint of -1, an instant load, skips handing back player control.
  if (checkpoint >= 0) drelEnablePlayerControl();
  drelDeathRestoreVolumes();
}

void drelSectionAddRes(int section, const char* resource) {
  if (!validSection(section)) return;
  if (ztResourceRecord* r = lookUp(resource, false)) klListAppend(&drelSectionRes[section], reinterpret_cast<klListItem>(r), ZT_HERE);
}

// Demands the new section's records before releasing the old one's, so a record in both lists
// never drops to zero in between; -1 leaves no section.
void drelChangeSection(int s) {
  if (s == currentSection || (s != -1 && !validSection(s))) return;
  if (s != -1)
    for (int i = 0; i < drelSectionRes[s].count; i++) demand(recordAt(&drelSectionRes[s], i));
  if (validSection(currentSection)) releaseList(&drelSectionRes[currentSection]);
  currentSection = s;
}

// With keep 0 the record is released with the level, and temporary lets drelDumpAllTempRes release
// it early; with keep set and temporary 0 it stays held across level changes.
void drelPreloadRes(const char* resource, int keep, int temporary) {
  ztResourceRecord* r = lookUp(resource, true);
  if (!r) return;
  demand(r);
  if (temporary) klListAppend(&drelTempRes, reinterpret_cast<klListItem>(r), ZT_HERE);
  if (!keep) klListAppend(&drelLevelRes, reinterpret_cast<klListItem>(r), ZT_HERE);
}

void drelDumpAllTempRes(void) {
  releaseList(&drelTempRes);
  klListClear(&drelTempRes, ZT_HERE);
}

void drelPreloadHardCodedSound(const char* resource) {
  char name[24], ext[8];
  if (!splitName(resource, name, ext, true)) return;
  // The extension is always replaced by ".wav": "Boom.ogg" looks up "boom" with ".wav".
  if (ztResourceRecord* r = klResourceLookup(name, ".wav")) demand(r);
}

void drelDumpRes(const char* resource) {
  if (ztResourceRecord* r = lookUp(resource, true)) release(r);
}

void drelReleaseLevelRes(void) {
  releaseList(&drelLevelRes);
  klListClear(&drelLevelRes, ZT_HERE);
  // drelTempRes is only cleared: a temporary record that is also a level record was released just
  // above, and one that is only temporary keeps its demand.
  klListClear(&drelTempRes, ZT_HERE);
  // Records fetched at once while the level ran, and those still queued.
  ztReleaseFetchedResources();
}

int drelSectionResCount(int section) { return validSection(section) ? drelSectionRes[section].count : 0; }
int drelLevelResCount(void) { return drelLevelRes.count; }
int drelTempResCount(void) { return drelTempRes.count; }

void drelSetGlobalTimer(float seconds) {
  // A duration of zero or less stops the timer; the start is always the current global time.
  timer.duration = seconds > 0 ? seconds : 0;
  timer.start = ztGetGlobalTime();
  timer.text[0] = 0;
}

// Runs each frame. When the duration is up, Save.globaltimercallback runs once; otherwise the time
// shows as whole seconds left plus one, so 75.3 seconds left gives 76, shown as 1:16.
void drelGlobalTimerUpdate(void) {
  timer.text[0] = 0;
  if (!(timer.duration > 0)) return;
  float elapsed = ztGetGlobalTime() - timer.start;
  // A start later than now is taken as one day earlier: 86400 seconds are added.
  if (elapsed < 0) elapsed += 86400.0f;
  if (elapsed >= timer.duration) {
    // Zeroed before the callback, so the timer fires only once.
    timer.duration = 0;
    drelScript([] {
      lua_Object save = lua_getglobal("Save");
      if (!lua_istable(save)) return;
      lua_pushobject(save);
      lua_pushstring("globaltimercallback");
      lua_Object f = lua_rawgettable();
      if (!lua_isfunction(f)) return;
      // Cleared first, so that an error inside it cannot bring it back.
      lua_pushobject(save);
      lua_pushstring("globaltimercallback");
      lua_pushnil();
      lua_rawsettable();
      lua_callfunction(f);
    });
    return;
  }
  // A script's duration may be any finite number: the seconds left are
  // held within an int before they become one.
  const double left = std::min(std::max((double)timer.duration - elapsed, 0.0), 2e9);
  const int r = (int)left + 1;
  snprintf(timer.text, sizeof timer.text, "%d:%02d", r / 60, r % 60);
  ztSetColor(1.0f, 0.84f, 0.33f, 1.0f);
  drelDrawHudText(timer.text, 0.72f, 0.1f, 0.1f, 0.1f);
}

const char* drelGlobalTimerText(void) { return timer.text; }

// Draws again the text the last update left, without advancing the timer.
void drelGlobalTimerDraw(void) {
  if (!timer.text[0]) return;
  ztSetColor(1.0f, 0.84f, 0.33f, 1.0f);
  drelDrawHudText(timer.text, 0.72f, 0.1f, 0.1f, 0.1f);
}

void drelGlobalTimerGet(float* duration, float* start) {
  *duration = timer.duration;
  *start = timer.start;
}

// Puts back a saved timer; the text stays empty until the next update draws it.
void drelGlobalTimerRestore(float duration, float start) {
  timer.duration = duration > 0 ? duration : 0;
  timer.start = start;
  timer.text[0] = 0;
}

void drelSceneGraphInit(void) {
  freeLists();
  // held is forgotten without releasing anything, so the references it counted are not released by
  // this module any more.
  held.clear();
  currentSection = currentLevel = -1;
  drelRequestedSection = drelRequestedCheckpoint = drelRequestedLevel = -1;
  pending = 0;
  drelCameraCheatReset();
  timer = {};
}

void drelSceneGraphShutdown(void) {
  freeLists();
  drelStringShutdown();
}
