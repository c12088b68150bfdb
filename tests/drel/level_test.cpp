// Level changes through a fixture level script, rooms over box models, the
// global timer, the save points and the auto-save that a restart reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "drel/drellevel.h"
#include "drel/drelmode.h"
#include "drel/drelprogress.h"
#include "drel/drelroom.h"
#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drelmove.h"
#include "drel/drelpause.h"
#include "gamerig.h"
#include "host/hsound.h"
#include "sndrig.h"
#include "tests/support/glwindow.h"
#include "kelm/klcamera.h"
#include "kelm/klres.h"
#include "lua/lua.h"
#include "tolua/tolua.h"
#include "tools/modwrite.h"
#include "klu/kluconsole.h"
#include "zent/ztres.h"
#include "zent/ztsnd.h"
#include "zent/zttime.h"

namespace {

// Reads Lua argument n through tolua_getnumber with a default of 0 and narrows it to float; the
// bindings below cast it again to int wherever the game function takes an integer.
float num(int n) { return (float)tolua_getnumber(n, 0); }

// The few game functions the fixture scripts call, bound by hand here.
void luaSetCheckpoint(void) { drelSetCheckpoint((int)num(1), num(2), num(3), num(4), num(5), (int)num(6)); }
// Argument 1 is the section index and argument 2 the resource name, with an empty string when the
// script leaves it out.
void luaSectionAddRes(void) { drelSectionAddRes((int)num(1), tolua_getstring(2, "")); }
// The third argument falls back to 1 rather than the 0 that num uses, so a script may call
// drelPreloadRes with only a name and a section.
void luaPreloadRes(void) { drelPreloadRes(tolua_getstring(1, ""), (int)num(2), (int)tolua_getnumber(3, 1)); }
void luaChangeSection(void) { drelChangeSection((int)num(1)); }
void luaRequestLevel(void) { drelRequestLevel((int)num(1), (int)num(2)); }

// Fixture for the level tests: a GameRig with a 64x64 GL window, an initialised scene graph, and
// the hand-bound functions the fixture scripts call.
class Level : public GameRig {
 protected:
  // GameRig must be set up first so the window, scene graph and Lua bindings have a rig to attach
  // to; the functions are registered before any test runs a script that calls them.
  void SetUp() override {
    GameRig::SetUp();
    openGLWindow(64, 64);
    drelSceneGraphInit();
    tolua_function(nullptr, "drelSetCheckpoint", luaSetCheckpoint);
    tolua_function(nullptr, "drelSectionAddRes", luaSectionAddRes);
    tolua_function(nullptr, "drelPreloadRes", luaPreloadRes);
    tolua_function(nullptr, "drelChangeSection", luaChangeSection);
    tolua_function(nullptr, "drelRequestLevel", luaRequestLevel);
    // A lambda with no captures converts to a plain function pointer, which is what lets it be
    // passed to tolua_function like the named bindings above.
    tolua_function(nullptr, "drelSetGlobalTimer", [] { drelSetGlobalTimer((float)tolua_getnumber(1, 0)); });
  }
  // Tears down in the reverse order of SetUp: the scene graph goes before the rig it was built on.
  void TearDown() override {
    drelSceneGraphShutdown();
    GameRig::TearDown();
  }
  // The frame's step.
  void change() {
    // ASSERT_TRUE inside a helper returns only from change, so the calling test still runs on; the
    // assertion just keeps drelChangeLevel from running with nothing requested.
    ASSERT_TRUE(drelLevelChangePending());
    drelChangeLevel();
  }
  // Reads element i of the script's 1-based got table by copying it into the global x and fetching
  // that as a number.
  double got(int i) {
    run("x = got[" + std::to_string(i) + "]");
    return number("x");
  }
  // Returns -1 when no record exists for name with the .mod extension, so a resource that was
  // never registered can be told apart from one whose references all went (0).
  static int refs(const char* name) {
    ztResourceRecord* r = klResourceLookup(name, ".mod");
    return r ? r->refCount : -1;
  }
};

// Every resource the levels script may load is written as a cube model first, so lookups and
// reference counts refer to real records.
TEST_F(Level, SectionsAndLevelsKeepOrReleaseTheirResources) {
  for (const char* m : {"crate", "barrel", "lamp", "fetched"}) putModel(m, mwWriteModel(mwCube()));
  script("levels");
  drelNewGame(1, 0);
  EXPECT_EQ(drelGetCurrentLevel(), 1);
  EXPECT_EQ(drelGetCurrentCheckpoint(), 0);
  change();
  EXPECT_EQ(number("calls"), 1);
  EXPECT_EQ(got(1), 1);
  EXPECT_EQ(got(3), -1);
  EXPECT_EQ(got(4), 1);   // levelchanged
  EXPECT_EQ(got(5), 0);   // from no section to none
  EXPECT_EQ(drelGetSection(), 0);
  EXPECT_EQ(refs("crate"), 1);
  EXPECT_EQ(refs("lamp"), 1);
  // After the first change the level list and the temporary list each hold exactly one resource.
  EXPECT_EQ(drelLevelResCount(), 1);
  EXPECT_EQ(drelTempResCount(), 1);
  // Asking for the resource is what loads it here; the following check shows that this on-demand
  // fetch also took a reference.
  ASSERT_NE(ztGetResource(klResourceLookup("fetched", ".mod")), nullptr);   // fetched on demand
  EXPECT_EQ(refs("fetched"), 1);

  // Same level, a checkpoint in the same section: the section stays loaded.
  drelRequestLevel(1, 1);
  // A checkpoint in the same section: got(3) and got(4) drop to 0 and crate keeps its single
  // reference, so nothing was reloaded.
  change();
  EXPECT_EQ(got(3), 0);
  EXPECT_EQ(got(4), 0);
  EXPECT_EQ(got(5), 0);
  EXPECT_EQ(refs("crate"), 1);
  EXPECT_EQ(drelSectionResCount(0), 1);
  EXPECT_EQ(drelSectionResCount(1), 1);

  // Another section: released, and the script hears of it.
  drelRequestLevel(1, 2);
  // Checkpoint 2 lies in section 1: crate's reference goes to 0 and barrel's comes in, while the
  // on-demand one stays at 1.
  change();
  EXPECT_EQ(got(3), 1);
  EXPECT_EQ(got(5), 1);
  EXPECT_EQ(drelGetSection(), 1);
  EXPECT_EQ(refs("crate"), 0);
  EXPECT_EQ(refs("barrel"), 1);
  EXPECT_EQ(refs("fetched"), 1);

  // Another level: section, level, temporary and on-demand references go;
  // the request made inside level() waits for the next frame.
  drelRequestLevel(2, 0);
  // Loading level 2 runs its level(), which requests level 3; that request stays pending rather
  // than running inside this change.
  change();
  EXPECT_EQ(got(1), 2);
  EXPECT_EQ(got(4), 1);
  EXPECT_EQ(refs("barrel"), 0);
  EXPECT_EQ(refs("fetched"), 0);
  EXPECT_EQ(refs("crate"), 1);   // level 2's own start loaded it again
  EXPECT_EQ(refs("lamp"), 1);
  // drelGetLevel already reports the requested level 3 while got(1) still holds 2, the level whose
  // level() just ran.
  EXPECT_EQ(drelGetLevel(), 3);
  EXPECT_EQ(number("calls"), 4);
  // The second change stands for the next frame: the pending request runs, calls goes from 4 to 5
  // and got(1) becomes 3.
  change();
  EXPECT_EQ(number("calls"), 5);
  EXPECT_EQ(got(1), 3);
  EXPECT_FALSE(drelLevelChangePending());
  // A normal change leaves the instant flag off and player control on; compare the instant request
  // further down.
  EXPECT_FALSE(drelLoadLevelIsInstant());
  EXPECT_EQ(drelScene.playerControl, 1);
}

// The test's own ztDemandResource reference must survive every dump below, so only references the
// level code took are released.
TEST_F(Level, DumpsReleaseOnlyTheirOwnReferences) {
  putModel("lamp", mwWriteModel(mwCube()));
  ztResourceRecord* lamp = klResourceLookup("lamp", ".mod");
  ztDemandResource(lamp);   // someone else's
  drelPreloadRes("lamp.mod", 0, 1);   // in both the level and the temporary list
  // Being listed in both the level and the temporary list adds only one reference to the outside
  // one, giving 2 rather than 3.
  EXPECT_EQ(lamp->refCount, 2);
  drelDumpAllTempRes();
  EXPECT_EQ(lamp->refCount, 1);
  drelDumpRes("lamp.mod");
  drelReleaseLevelRes();
  // The named dump and the level release remove nothing more: the level's one reference already
  // went with the temporary dump.
  EXPECT_EQ(lamp->refCount, 1);
  drelPreloadRes("nodot", 1, 0);
  drelPreloadRes("averyveryverylongresourcename.mod", 1, 0);
  // Neither the dotless name nor the overlong one reaches the temporary list.
  EXPECT_EQ(drelTempResCount(), 0);
  // Gives back the reference the test took with ztDemandResource.
  ztReleaseResource(lamp);
}

// The given extension is dropped and the name lowered: "Bang.xyz" ends up as the record bang with
// .wav.
TEST_F(Level, HardCodedSoundsLoadTheirWave) {
  put("data/bang.wav", "RIFF");
  drelPreloadHardCodedSound("Bang.xyz");
  ztResourceRecord* r = klResourceLookup("bang", ".wav");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->refCount, 1);
  // Preloading the same sound again by its bare name takes no second reference; the count stays 1.
  drelPreloadHardCodedSound("bang");
  EXPECT_EQ(r->refCount, 1);
  drelDumpRes("bang.wav");
  EXPECT_EQ(r->refCount, 0);
}

// A failing level() is reported on the console and the change still completes; a later change with
// level removed reports that level is not a function and still records level 5.
TEST_F(Level, AScriptErrorInLevelLeavesTheFrameGoing) {
  run("function level() error('boom') end");
  drelNewGame(4, 0);
  change();
  EXPECT_NE(consoleText().find("boom"), std::string::npos);
  run("level = nil");
  drelNewGame(5, 0);
  change();
  EXPECT_NE(consoleText().find("level is not a function"), std::string::npos);
  EXPECT_EQ(drelGetCurrentLevelNumber(), 5);
}

// Checkpoint 49 with section 19 is kept, while checkpoint 50, checkpoint -1 and section 20 all
// read back as -1.
TEST_F(Level, CheckpointsOutsideTheRangeHaveNoSection) {
  drelSetCheckpoint(49, 1, 2, 3, 0, 19);
  drelSetCheckpoint(50, 1, 2, 3, 0, 1);
  drelSetCheckpoint(3, 1, 2, 3, 0, 20);
  EXPECT_EQ(drelCheckpointGetSection(49), 19);
  EXPECT_EQ(drelCheckpointGetSection(50), -1);
  EXPECT_EQ(drelCheckpointGetSection(-1), -1);
  EXPECT_EQ(drelCheckpointGetSection(3), -1);
  KLGOB* camera = make("camera", OBJ_DEFAULTCAMERA);
  KLGOB* g = make("walker", 7000);
  camera->camera->target = klGobGetHandle(g);
  // Checkpoint 7 at (4, 5, 6) with angle 1.5 in section 0.
  drelSetCheckpoint(7, 4, 5, 6, 1.5f, 0);
  drelWarpToCheckpoint(g, 7);
  EXPECT_FLOAT_EQ(g->position.x, 4);
  EXPECT_FLOAT_EQ(g->position.z, 6);
  // The angle becomes a rotation about z: half of 1.5 is 0.75, so w is cos(0.75) and z is
  // sin(0.75).
  EXPECT_NEAR(g->orientation.w, std::cos(0.75f), 1e-5);
  EXPECT_NEAR(g->orientation.z, std::sin(0.75f), 1e-5);
}

TEST_F(Level, TheTimerShowsMinutesAndCallsBackOnce) {
  run("n = 0 Save = {globaltimercallback = function() n = n + 1 end}");
  ztSetGlobalTime(100);
  drelSetGlobalTimer(90);
  // The three readings below match the remaining seconds rounded down plus one: 90 left shows
  // 1:31, 89.95 left shows 1:30, 0.5 left shows 0:01.
  drelGlobalTimerUpdate();
  EXPECT_STREQ(drelGlobalTimerText(), "1:31");   // not a moment gone yet
  ztSetGlobalTime(100.05f);
  drelGlobalTimerUpdate();
  EXPECT_STREQ(drelGlobalTimerText(), "1:30");
  ztSetGlobalTime(189.5f);
  drelGlobalTimerUpdate();
  EXPECT_STREQ(drelGlobalTimerText(), "0:01");
  ztSetGlobalTime(190);
  // Two updates at the end time, yet n goes to 1 only: once the callback has fired, a second
  // update does not call it again.
  drelGlobalTimerUpdate();
  drelGlobalTimerUpdate();
  EXPECT_EQ(number("n"), 1);
  run("y = Save.globaltimercallback");
  // After firing, the callback field is cleared and the timer text is empty.
  EXPECT_TRUE(isNil("y"));
  EXPECT_STREQ(drelGlobalTimerText(), "");
  // Across the clock's wrap at midnight.
  ztSetGlobalTime(86390);
  // The timer ends at 86450, which is 50 after the wrap at 86400; at time 5, 45 seconds remain,
  // which reads as 0:46 by the same rounding.
  drelSetGlobalTimer(60);
  ztSetGlobalTime(5);
  drelGlobalTimerUpdate();
  EXPECT_STREQ(drelGlobalTimerText(), "0:46");
}

// The callback runs and then its field is cleared; a callback that arms
// the next one (the field and the timer) keeps it, and one that raises is
// cleared all the same.
TEST_F(Level, ATimerCallbackCanArmTheNext) {
  run("first = 0 second = 0"
      "  function Second() second = second + 1 end"
      "  function First() first = first + 1  Save.globaltimercallback = Second  drelSetGlobalTimer(10) end"
      "  Save = {globaltimercallback = First}");
  ztSetGlobalTime(100);
  drelSetGlobalTimer(5);
  ztSetGlobalTime(105);
  // Of the two updates at 105, First runs only once, and the timer it arms for 10 seconds ends at
  // 115.
  drelGlobalTimerUpdate();
  drelGlobalTimerUpdate();
  EXPECT_EQ(number("first"), 1);
  EXPECT_EQ(number("second"), 0);
  run("armed = Save.globaltimercallback == Second");
  EXPECT_EQ(number("armed"), 1);
  // Rearming from inside the callback leaves nothing on the console.
  EXPECT_EQ(consoleText(), "");
  ztSetGlobalTime(115);
  drelGlobalTimerUpdate();
  EXPECT_EQ(number("second"), 1);
  run("y = Save.globaltimercallback");
  EXPECT_TRUE(isNil("y"));
  run("Save.globaltimercallback = function() error('boom') end");
  // The raising callback is armed for 1 second from 115, so it fires at 117.
  drelSetGlobalTimer(1);
  ztSetGlobalTime(117);
  drelGlobalTimerUpdate();
  run("y = Save.globaltimercallback");
  EXPECT_TRUE(isNil("y"));
  // Clears the console text left by the raising callback's error.
  kluClearConsole();
}

// Rooms: boxes from models, a camera, and scripts counting their methods.
class Rooms : public Level {
 protected:
  // Default camera made in SetUp; cameraAt moves it and rooms are judged from its position.
  KLGOB* camera = nullptr;
  void SetUp() override {
    Level::SetUp();
    camera = make("camera", OBJ_DEFAULTCAMERA);
    // Empty tables that each room's OnEnterRoom and OnCreate handlers count into, keyed by room
    // name.
    run("enter = {} create = {}");
  }
  // Builds a cube model whose box spans x0 to x1 on x and -10 to 10 on y and z, so rooms can
  // overlap along x alone; the room starts in stasis and must get an index of 0 or more.
  KLGOB* room(const char* name, float x0, float x1) {
    mwModel m = mwCube();
    m.boxMin = {x0, -10, -10};
    m.boxMax = {x1, 10, 10};
    putModel(name, mwWriteModel(m));
    KLGOB* g = make(name, OBJ_ROOM, name);
    EXPECT_TRUE(klGobIsStasis(g));
    run(std::string("setEvent(") + name + ", 'OnEnterRoom', function(self) enter['" + name + "'] = (enter['" + name +
        "'] or 0) + 1 end) setEvent(" + name + ", 'OnCreate', function(self) create['" + name + "'] = (create['" +
        name + "'] or 0) + 1 end)");
    EXPECT_GE(drelAddRoom(g), 0);
    return g;
  }
  // Moves the camera to x on the x axis, keeping its orientation, then runs one rooms update so
  // the test reads the state that follows from it.
  void cameraAt(float x) {
    fvector p = {x, 0, 0};
    klGobSetTransform(camera, &p, &camera->orientation);
    drelRoomsUpdate();
  }
  // A room with no entry in the table counts as 0.
  double count(const char* table, const char* name) {
    run(std::string("x = ") + table + "['" + name + "'] or 0");
    return number("x");
  }
};

// Rooms a (0 to 10), b (5 to 20) and c (30 to 40) take indices 0, 1 and 2 in the order they are
// added, as drelGetRoomNum(b) == 1 confirms.
TEST_F(Rooms, OverlapsEntriesAndTheTarget) {
  KLGOB* a = room("rooma", 0, 10);
  KLGOB* b = room("roomb", 5, 20);
  KLGOB* c = room("roomc", 30, 40);
  drelRoomAddVisible(0, a);
  drelRoomAddVisible(0, b);
  drelRoomAddVisible(1, a);   // b does not list itself
  drelRoomAddVisible(1, nullptr);
  drelRoomAddVisible(7, a);
  drelRoomSetEnv(0, 3);
  drelRoomSetEnv(1, 5);
  EXPECT_EQ(drelGetRoomNum(b), 1);
  // An object that is not a room gets -1 and no index.
  EXPECT_EQ(drelAddRoom(make("plain", 7000)), -1);

  cameraAt(7);   // in a and b
  EXPECT_EQ(drelGetCurrentRoomGob(), b);   // the last one
  EXPECT_EQ(ztSndGetEnvironment(), 3);     // the first one
  EXPECT_FALSE(klGobIsStasis(a));
  EXPECT_FALSE(klGobIsStasis(b));
  EXPECT_TRUE(klGobIsStasis(c));
  EXPECT_EQ(count("enter", "rooma"), 1);
  EXPECT_EQ(count("enter", "roomb"), 1);

  // At 15 the camera is in b alone; b's visible list holds only a, so b goes into stasis while a
  // stays awake.
  cameraAt(15);   // only b, which shows a, not itself
  EXPECT_TRUE(klGobIsStasis(b));
  EXPECT_FALSE(klGobIsStasis(a));
  EXPECT_EQ(drelGetCurrentRoomGob(), b);
  KLGOB* target = make("target", 7000);
  fvector p = {18, 0, 0};
  klGobSetTransform(target, &p, &target->orientation);
  camera->camera->target = klGobGetHandle(target);
  // The target at 18 lies inside b, which wakes b although b does not list itself.
  drelRoomsUpdate();
  EXPECT_FALSE(klGobIsStasis(b));   // the target is in it

  cameraAt(25);   // in no room: the current one and what it shows stay
  EXPECT_EQ(drelGetCurrentRoomGob(), b);
  EXPECT_FALSE(klGobIsStasis(a));
  cameraAt(7);
  // Leaving both rooms and coming back fires OnEnterRoom again, while OnCreate stays at its first
  // call.
  EXPECT_EQ(count("enter", "rooma"), 2);   // left and came back
  EXPECT_EQ(count("enter", "roomb"), 2);
  EXPECT_EQ(count("create", "rooma"), 1);  // once, however often it wakes
  EXPECT_EQ(count("create", "roomb"), 1);
  EXPECT_EQ(count("create", "roomc"), 0);
}

// Rooms a (0 to 10) and b (10 to 20) meet at 10; both objects start as children of a and are moved
// to 15, inside b.
TEST_F(Rooms, ObjectsFollowTheRoomTheyWalkInto) {
  KLGOB* a = room("rooma", 0, 10);
  KLGOB* b = room("roomb", 10, 20);
  drelRoomAddVisible(0, a);
  cameraAt(5);
  ASSERT_FALSE(klGobIsStasis(a));
  uint32_t params[4] = {};
  KLGOB* crate = drelCreateObject("crate", 7000, scene, a, -1, nullptr, nullptr, nullptr, params);
  KLGOB* stay = drelCreateObject("stay", 7000, scene, a, -1, nullptr, nullptr, nullptr, params);
  ASSERT_TRUE(crate && stay);
  drelGobMakePhysics(crate);
  drelGobMakePhysics(stay);
  crate->record->flags |= DREL_GOBF_ROOMATTACH;
  fvector p = {15, 0, 0};
  klGobSetTransform(crate, &p, &crate->orientation);
  klGobSetTransform(stay, &p, &stay->orientation);   // without the flag
  klSceneBuildLists(scene);
  drelRoomsUpdate();
  // Only the object with DREL_GOBF_ROOMATTACH is moved under b; the other keeps a as its parent.
  EXPECT_EQ(crate->parent, klGobGetHandle(b));
  EXPECT_EQ(stay->parent, klGobGetHandle(a));
}

TEST_F(Rooms, CameraCheatAndDestroyedRooms) {
  drelTogglePlayerCameraCheat();
  EXPECT_TRUE(drelIsPlayerCameraCheat());
  // Turning the cheat on clears the camera's follow; turning it off sets follow back to 1.
  EXPECT_EQ(camera->camera->follow, 0u);
  drelSetPlayerCameraCheatMode(1);
  EXPECT_EQ(drelGetPlayerCameraCheatMode(), 1);
  drelCameraCheatOff();
  EXPECT_FALSE(drelIsPlayerCameraCheat());
  EXPECT_EQ(camera->camera->follow, 1u);
  drelScene.playMode = PLAYMODE_SNIPER;
  // In sniper mode the toggle does nothing, and playMode is reset afterwards so the room checks
  // below run in PLAYMODE_NONE.
  drelTogglePlayerCameraCheat();
  EXPECT_FALSE(drelIsPlayerCameraCheat());
  drelScene.playMode = PLAYMODE_NONE;

  KLGOB* a = room("rooma", 0, 10);
  KLGOB* b = room("roomb", 5, 20);
  drelRoomAddVisible(1, a);
  drelRoomAddVisible(1, b);
  cameraAt(7);
  ASSERT_EQ(drelGetCurrentRoomGob(), b);
  // Removing room 0 moves b down to index 0 and drops a from b's visible list, leaving only b
  // itself.
  drelDestroyRoom(a);
  EXPECT_EQ(drelGetRoomCount(), 1);
  EXPECT_EQ(drelGetRoomNum(b), 0);
  EXPECT_EQ(drelGetCurrentRoomGob(), b);
  EXPECT_EQ(drelGetRoom(0)->visibleRooms.count, 1);

  // A room object deleted by a script takes its room with it at the flush.
  KLGOB* c = room("roomc", 30, 40);
  drelRoomAddVisible(0, c);
  ASSERT_EQ(drelGetRoomCount(), 2);
  // klGobDelete only marks the object; the room leaves the list at klGobFlushDeleted, and b's
  // visible list loses c with it.
  klGobDelete(c);
  klGobFlushDeleted(scene);
  EXPECT_EQ(drelGetRoomCount(), 1);
  EXPECT_EQ(drelGetRoomNum(b), 0);
  EXPECT_EQ(drelGetRoom(0)->visibleRooms.count, 1);
  // The camera now stands where c was, but with c gone it is in no room and b stays current.
  cameraAt(35);
  drelRoomsUpdate();
  EXPECT_EQ(drelGetCurrentRoomGob(), b);
}

TEST_F(Level, InstantLevelRequestsHaveNoCheckpoint) {
  drelDisablePlayerControl();
  // Player control was disabled first so the check at the end can show it is still 0 after an
  // instant change.
  drelRequestInstantLevel(6, 2);
  EXPECT_TRUE(drelLoadLevelIsInstant());
  EXPECT_EQ(drelGetCurrentLevel(), 6);
  run("function level(l, c, s) got = {l, c, s, levelchanged, sectionchanged} end");
  change();
  // An instant request carries no checkpoint, so level() receives -1, yet section 2 is set and
  // reported as a section change.
  EXPECT_EQ(got(2), -1);
  EXPECT_EQ(got(3), 2);
  EXPECT_EQ(got(5), 1);
  EXPECT_EQ(drelGetSection(), 2);
  EXPECT_EQ(drelScene.playerControl, 0);   // the instant load gives control back itself
}

// The pause silences every sound; a level change must give the sound back
// with the game time, or the new level plays mute.
TEST_F(Level, AChangeAfterAPauseIsHeard) {
  HSndDevice* dev = nullptr;
  // A loopback device at 44100 Hz lets the test render and measure the mix without sound hardware.
  ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
  ztSndUseDevice(dev);
  ASSERT_EQ(ztSndInit(), 0);
  // The room environment is switched off and effects are at full volume, so only the pause
  // handling can make the level silent.
  ztSndSetEnvEnabled(0);
  ztSndSetEffectsVolume(1.0f);
  {
    WaveRecord wave(riffWave(1, 22050, 16, sinePcm(22050, 50, 30000)), "hum");
    run("function level() end");
    drelPauseGame(1);
    ASSERT_TRUE(drelIsGamePaused());
    drelNewGame(2, 0);
    // The change is made while the game is paused; the checks below show the pause, the paused
    // time and the effects volume have all been undone.
    change();
    EXPECT_FALSE(drelIsGamePaused());
    EXPECT_FALSE(ztIsTimePaused());
    EXPECT_FLOAT_EQ(ztSndGetEffectsVolume(), 1.0f);
    ztSoundInstance* s = ztSndCreateInstance(wave.master());
    ASSERT_NE(s, nullptr);
    ztSndPlay(s, 0, 1, 0);
    // 4410 frames is a tenth of a second at 44100 Hz; an RMS above 1000 means the wave was
    // actually heard.
    EXPECT_GT(rms(render(dev, 4410), -1), 1000.0);
    ztSndFree(s);
  }
  // The inner block ends the WaveRecord and frees the instance before the sound system shuts down.
  ztSndShutdown();
}

}  // namespace
