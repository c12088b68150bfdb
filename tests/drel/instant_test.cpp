// Instant save and load over the real script host: the file against an
// independent writer and reader (tests/drel/instant_save.py), the scripts'
// protocol round trip, the thumbnail, and files a load must refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/kinds/drelblower.h"
#include "drel/kinds/drelbullet.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldilate.h"
#include "drel/drelfactory.h"
#include "drel/kinds/drelhyde.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelmax.h"
#include "drel/drelframe.h"
#include "drel/drelgui.h"
#include "drel/drelhealth.h"
#include "drel/drelinstant.h"
#include "drel/kinds/drelinv.h"
#include "drel/kinds/drelitem.h"
#include "drel/dreloptions.h"
#include "drel/drellevel.h"
#include "drel/drelmove.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "drel/drelmode.h"
#include "drel/kinds/drelobject.h"
#include "drel/kinds/drelprop.h"
#include "drel/drelroom.h"
#include "drel/kinds/drelspawner.h"
#include "drel/dreltext.h"
#include "drel/kinds/drelturret.h"
#include "drel/kinds/drelwalker.h"
#include "gamerig.h"
#include "docfix.h"
#include "itemfix.h"
#include "host/hsound.h"
#include "kelm/klcamera.h"
#include "kelm/klemit.h"
#include "kelm/klgobsnd.h"
#include "kelm/klphys.h"
#include "kelm/klrigid.h"
#include "kelm/klsave.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "savewatch.h"
#include "sndrig.h"
#include "tests/support/glwindow.h"
#include "tolua/tolua.h"
#include "tools/modwrite.h"
#include "zent/ztfog.h"
#include "zent/ztmain.h"
#include "zent/ztshot.h"
#include "zent/ztsnd.h"
#include "zent/ztstate.h"
#include "zent/zttime.h"
#include "zent/ztvideo.h"

namespace {

const std::string kSource = DREL_SOURCE_DIR;
const std::string kPython = "/usr/bin/python3 " + kSource + "/tests/drel/instant_save.py " + kSource + "/drel/tables ";

std::vector<uint8_t> bytesOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string textOf(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void putBytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
}

void luaLoadLevelIsInstant(void) { tolua_pushnumber(drelLoadLevelIsInstant()); }
void luaAddRoom(void) { tolua_pushnumber(drelAddRoom(drelBindGob(tolua_getusertype(1, nullptr)))); }

// The save protocol as the sample game's "drel" script has it: the part of
// that script between its two protocol comments.
std::string sampleProtocol(void) {
  const std::string all = textOf(kSource + "/tools/sample/scripts/drel.lua");
  const size_t from = all.find("-- The save protocol:"), to = all.find("-- The end of the save protocol.");
  EXPECT_NE(from, std::string::npos);
  EXPECT_NE(to, std::string::npos);
  return from < to && to != std::string::npos ? all.substr(from, to - from) : "";
}

// The state tests/drel/golden.json describes.
void goldenState(KLSCENE* scene) {
  KLGOB* g = klGobCreate("crate");
  klGobAttach(scene, nullptr, g, -1);
  g->position = {1, 2, 3};
  g->timer = 0.25f;
  drelGobRecord* r = drelGobRecordCreate(g);
  r->type = 42;
  r->bullseyeHeight = 1.5f;
  r->damageFilter = 3;
  r->hitPoints = 40;
  r->maximumHitPoints = 50;
  r->flags = 0xFC000000u | 0x21u;   // the high bits are not kept
  snprintf(r->modelName, sizeof r->modelName, "crate");
  r->parameters[0] = 7;
  drelScene.playerObject = g->handle;
  drelScene.difficulty = 0.75f;
  drelPushGob(g);
  lua_setglobal("crate");
}

// A class with its own saved data: four bytes, read back into its record.
int fakeLoaded;
void fakeSave(KLGOB*, klSaveStream* s) { klSaveWriteU32(s, 0xC0FFEE); }
void fakeLoad(KLGOB*, klSaveStream* s) {
  uint32_t v = 0;
  klSaveReadU32(s, &v);
  fakeLoaded = (int)v;
}
const int kFakeClass = GOBCLASS_LAVA;

class Instant : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    std::filesystem::create_directories("save");
    openGLWindow(640, 480);
    drelSceneGraphInit();
    drelLuaOpenInstantSave();
    drelLuaOpenInstantResolve();
    tolua_function(nullptr, "drelLoadLevelIsInstant", luaLoadLevelIsInstant);
    tolua_function(nullptr, "addRoom", luaAddRoom);
    put("scripts/protocol.lua", sampleProtocol());
    ASSERT_EQ(drelLuaRunScript("protocol"), 1) << consoleText();
    script("instant");
    ztFogReset();
    drelDilateStop();
    drelSetHealthBar({});
    drelSetLastSaveFile(nullptr);
    saved = *drelGobClassAt(kFakeClass);
  }
  void TearDown() override {
    drelGobClassStore(kFakeClass, saved);
    drelInstantDropLoad();
    drelSceneGraphShutdown();
    GameRig::TearDown();
  }
  drelGobClass saved;

  // The state tests/drel/golden.json describes, the scripts' part too.
  void golden() {
    goldenState(scene);
    run("points = {start = {x = 1, y = 2, z = 3, f = 90}} Save = {level = 3} crate.mark = 'x'");
  }
  // The golden state saved in level 2, section 1, as "good.sav": its bytes.
  std::vector<uint8_t> goldenFile() {
    enterLevel(2, 1);
    golden();
    save("good.sav", "good");
    return bytesOf("save/good.sav");
  }
  // The level and section the save records, through the level change.
  void enterLevel(int level, int section) {
    drelRequestInstantLevel(level, section);
    drelChangeLevel();
  }
  KLGOB* object(const char* name, int type = 5) {
    KLGOB* g = klGobCreate(name);
    klGobAttach(scene, nullptr, g, -1);
    drelGobRecord* r = drelGobRecordCreate(g);
    r->type = (uint16_t)type;
    if (name) {
      drelPushGob(g);
      lua_setglobal(name);
    }
    return g;
  }
  // Both frames' file steps, as the frame runs them.
  static void save(const char* name, const char* desc) {
    drelInstantSaveWrite(name);
    drelSaveFileSetDesc(name, desc);
  }
  // A load from its begin through the level change the level script ends.
  void loadFile(const char* name) {
    drelInstantLoadBegin(name);
    ASSERT_TRUE(drelLevelChangePending()) << consoleText();
    drelChangeLevel();
    EXPECT_FALSE(drelInstantLoadPending());
  }
  std::string pythonRead(const std::string& file, const std::string& extra = "") {
    std::string cmd = kPython + "read " + file + " " + extra + " > " + file + ".json";
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << cmd;
    return textOf(file + ".json");
  }
  double luaNumber(const std::string& expr) {
    run("x_ = " + expr);
    return number("x_");
  }
  std::string luaText(const std::string& expr) {
    run("x_ = " + expr);
    return text("x_");
  }
};

TEST_F(Instant, GoldenSaveEqualsTheIndependentWriterByteForByte) {
  enterLevel(2, 1);
  golden();
  ztSetGlobalTime(10);
  drelDilateSetFactor(0.5f, 2, 1);
  ztSetDeltaT(0.125f);
  ztSetRealDeltaT(0.0625f);
  ztFogStartEnd(5, 50);
  ztFogColor(0.5f, 0.25f, 0.125f, 1);
  ztFogEnable();
  drelSetHealthBar({0.5f, 0.375f, 0.75f, 1, nullptr});
  drelGlobalTimerRestore(30, 4);
  save("golden.sav", "A crate, saved");
  // The sound environment stays what the sound system last took.
  std::string state = textOf(kSource + "/tests/drel/golden.json");
  const size_t env = state.find("\"environment\": 2");
  ASSERT_NE(env, std::string::npos);
  state.replace(env, 17, "\"environment\": " + std::to_string(ztSndGetEnvironment()));
  std::ofstream("golden.json") << state;
  std::string cmd = kPython + "write golden.json expected.sav";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<uint8_t> got = bytesOf("save/golden.sav"), want = bytesOf("expected.sav");
  ASSERT_EQ(got.size(), want.size()) << pythonRead("save/golden.sav");
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "byte " << i;
  EXPECT_STREQ(drelGetLastSaveFile(), "golden.sav");
  // The independent reader gives the same state back.
  std::string json = pythonRead("save/golden.sav");
  EXPECT_NE(json.find("\"crate\""), std::string::npos);
}

// Items keep their picked flag through the file, read back by field; the
// inventory blocks of both shapes read back apart from the game.
TEST_F(Instant, ItemsAndInventoryBlocksComeBack) {
  enterLevel(1, 0);
  putModel("apple", kmWrite(itemModel()));
  putModel("grenade", kmWrite(itemModel()));
  KLGOB* apple = make("apple", OBJ_APPLE);
  KLGOB* nade = make("nade", OBJ_GRENADEITEM);
  ASSERT_TRUE(drelItemIsItem(apple) && drelItemIsItem(nade));
  static_cast<drelItemData*>(apple->record->classData)->picked = 1;
  save("items.sav", "items");
  const std::string json = pythonRead("save/items.sav");
  EXPECT_NE(json.find("\"picked\": 1"), std::string::npos) << json;
  EXPECT_NE(json.find("\"picked\": 0"), std::string::npos) << json;
  static_cast<drelItemData*>(nade->record->classData)->picked = 1;
  loadFile("items.sav");
  KLGOB* apple2 = klGobFromHandle(klGobFindByName("apple"));
  KLGOB* nade2 = klGobFromHandle(klGobFindByName("nade"));
  ASSERT_TRUE(apple2 && nade2);
  EXPECT_EQ(drelItemClassOfGob(apple2), drelItemClassOf(OBJ_APPLE));
  EXPECT_EQ(drelItemClassOfGob(nade2), drelItemClassOf(OBJ_GRENADEITEM));
  EXPECT_TRUE(drelItemIsPicked(apple2));
  EXPECT_FALSE(drelItemIsPicked(nade2));
  // The fuzz seed of items (one of a type with no row) is a file a load takes.
  std::vector<uint8_t> seed = bytesOf(kSource + "/tests/drel/corpus/instant/items");
  ASSERT_FALSE(seed.empty());
  std::vector<uint8_t> file(DREL_IS_LEVEL, 0);
  file[0] = DREL_INSTANT_VERSION;
  file.insert(file.end(), seed.begin(), seed.end());
  const char* why = drelInstantCheck(file.data(), file.size());
  EXPECT_STREQ(why, nullptr);
  for (size_t cut : {seed.size() - 5, seed.size() / 2}) {   // within the items' records, and before
    std::vector<uint8_t> part(file.begin(), file.begin() + (long)(DREL_IS_LEVEL + cut));
    EXPECT_NE(drelInstantCheck(part.data(), part.size()), nullptr);
  }

  for (int kind : {DREL_INVENTORY_KURT_ITEMS, DREL_INVENTORY_DOCTOR_LEFT_HAND}) {
    const drelInventoryShape& shape = drelInventoryShapes[kind];
    drelInventoryState inv;
    ASSERT_TRUE(drelInventoryInit(&inv, shape.slots, shape.compact));
    drelInventoryAdd(&inv, OBJ_GRENADEITEM, 5);
    drelInventoryAdd(&inv, OBJ_SNIPERBULLETITEM, -1);
    drelInventorySetFlag(&inv, 1);
    putBytes("inv.bin", memoryWrite([&](klSaveStream* s) { drelInventorySave(s, &inv); }));
    drelInventoryFree(&inv);
    const std::string cmd = kPython + "inventory inv.bin > inv.json";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string back = textOf("inv.json");
    EXPECT_NE(back.find("\"slot count\": " + std::to_string(shape.slots)), std::string::npos) << back;
    EXPECT_NE(back.find("\"compact\": " + std::to_string(shape.compact)), std::string::npos) << back;
    EXPECT_NE(back.find("\"item type\": 317,\n   \"count\": 5,\n   \"mark\": 0"), std::string::npos) << back;
    EXPECT_NE(back.find("\"item type\": 321,\n   \"count\": -1,\n   \"mark\": 1"), std::string::npos) << back;
  }
}

class InstantSounds : public Instant {
 protected:
  void SetUp() override {
    Instant::SetUp();
    putBytes("data/beep.wav", riffWave(1, 22050, 16, sinePcm(64, 16, 1000)));
    ASSERT_EQ(hsndCreateLoopback(44100, &dev), HSND_OK);
    ztSndUseDevice(dev);
    ASSERT_EQ(ztSndInit(), 0);
  }
  void TearDown() override {
    klSceneReset(scene);
    klSceneReset(gui);
    ztSndShutdown();
    Instant::TearDown();
  }
  HSndDevice* dev = nullptr;
};

// Hiding the load menu's picture resumes the music, whether or not a
// picture was shown.
TEST_F(InstantSounds, HidingThePictureResumesTheMusic) {
  ztSndSwitchMusic(3);
  ztSndStopMusic(0);
  ASSERT_EQ(ztSndMusicIsPlaying(), 0);
  drelHideInstantSaveScreenShot();
  EXPECT_EQ(ztSndMusicIsPlaying(), 1);
  EXPECT_EQ(ztSndGetMusicTrack(), 3);
}

TEST_F(InstantSounds, ScriptValuesObjectsAndHandlesComeBack) {
  enterLevel(3, 0);
  const uint16_t generations[] = {1, 127, 128, 0x7F7F, 0x8000, 0xFF7F};
  for (int i = 0; i < 6; i++) {
    klGobHandleSetGeneration(10 + i, (uint16_t)(generations[i] - 1));
    // The slots below stay taken so that each object lands in its own.
  }
  std::vector<KLGOB*> fillers;
  for (int i = 0; i < 10; i++) fillers.push_back(object(nullptr));
  std::vector<uint32_t> handles;
  for (int i = 0; i < 6; i++) {
    KLGOB* g = object(('g' + std::to_string(i)).c_str());
    handles.push_back(g->handle);
    EXPECT_EQ(g->handle >> 16, generations[i]);
  }
  KLGOB* holder = object("holder", 77);
  drelGobSetClass(holder, kFakeClass);
  drelGobClass fake = *drelGobClassAt(kFakeClass);
  fake.saveState = fakeSave;
  fake.loadState = fakeLoad;
  drelGobClassStore(kFakeClass, fake);
  ASSERT_NE(klGobAddSound(holder, "beep", 0), nullptr);
  run("Save = {n = 1.5, numeric = '12', code = '007', s = 'text', nested = {deeper = {v = 2}}, "
      "glob = onGlobal, lev = Level.onSwitch, anon = function() end, game = nil, "
      "objs = {g0, g1, g2, g3, g4, g5}, big = {}}");
  // Keys that read as numbers stay strings, beside the number keys.
  run("Save.keys = {['10'] = 'ten as text', [10] = 'ten', inf = 1, nan = 2, Infinity = 3, ['1e39'] = 4, "
      "['-0'] = 5, [0] = 6}");
  run("local i = 1 while i <= 200 do Save.big[i] = i * 2 i = i + 1 end");
  run("holder.friend = g3 holder.count = 5 holder.inner = {a = 'b'}");
  // The two scenes and the object's own sound as script values.
  tolua_pushusertype(scene, tolua_tag("KLSCENE"));
  lua_setglobal("gameScene");
  tolua_pushusertype(gui, tolua_tag("KLSCENE"));
  lua_setglobal("guiScene");
  tolua_pushusertype(drelBindValue(klGobGSGetByIndex(holder, 0), DREL_BIND_SOUND), tolua_tag("KLGOBSOUND"));
  lua_setglobal("snd");
  run("Save.gs = gameScene Save.us = guiScene holder.snd = snd Save.snd = snd");
  // Cycles are cut where they close.
  run("Save.loop = Save Save.nested.back = Save.nested");
  drelSetHealthBar({0.5f, 0.25f, 1.0f, 1, nullptr});
  drelGlobalTimerRestore(20, 3);
  drelScene.playMode = 2;
  drelScene.aiTarget = holder->handle;
  ztFogStartEnd(1, 9);
  ztFogEnable();
  ztSetTimePaused(1);
  save("proto.sav", "protocol");
  EXPECT_TRUE(ztIsTimePaused());   // the save's timing step left the pause as it was
  ztSetTimePaused(0);
  drelSetHealthBar({});
  drelGlobalTimerRestore(0, 0);
  drelScene.playMode = 0;
  drelScene.aiTarget = KLGOB_NONE;
  ztFogDisable();

  // Everything changes before the load, which must bring it all back; the
  // level script's own object goes with the objects the load replaces.
  run("Save = {n = 99, stale = 1} g0 = nil buildStatic = 1");
  fakeLoaded = 0;
  loadFile("proto.sav");
  EXPECT_EQ(fakeLoaded, 0xC0FFEE);
  EXPECT_EQ(drelGetHealthBar()->timeLeft, 0.5f);
  EXPECT_EQ(drelGetHealthBar()->value, 0.25f);
  EXPECT_EQ(drelGetHealthBar()->boss, 1);
  float duration, start;
  drelGlobalTimerGet(&duration, &start);
  EXPECT_EQ(duration, 20);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(drelScene.playMode, 2);
  EXPECT_TRUE(ztFogIsEnabled());
  ztFogState fog;
  ztFogGetState(&fog);
  EXPECT_EQ(fog.end, 9);
  EXPECT_STREQ(drelGetLastSaveFile(), "proto.sav");
  EXPECT_EQ(luaNumber("Save.n"), 1.5);
  EXPECT_EQ(luaNumber("Save.stale"), 1);   // entries not saved stay
  EXPECT_EQ(luaText("type(Save.numeric)"), "string");
  EXPECT_EQ(luaText("Save.numeric"), "12");
  EXPECT_EQ(luaText("type(Save.code)"), "string");
  EXPECT_EQ(luaText("Save.code"), "007");
  EXPECT_EQ(luaText("Save.keys['10']"), "ten as text");
  EXPECT_EQ(luaText("Save.keys[10]"), "ten");
  EXPECT_EQ(luaText("Save.keys.inf .. Save.keys.nan .. Save.keys.Infinity .. Save.keys['1e39']"), "1234");
  EXPECT_EQ(luaText("Save.keys['-0'] .. Save.keys[0]"), "56");
  run("n_ = 0 k_ = next(Save.keys, nil) while k_ do n_ = n_ + 1 k_ = next(Save.keys, k_) end");
  EXPECT_EQ(number("n_"), 8);
  EXPECT_EQ(luaText("Save.s"), "text");
  EXPECT_EQ(luaNumber("Save.nested.deeper.v"), 2);
  EXPECT_EQ(luaText("Save.glob()"), "global");
  EXPECT_EQ(luaText("Save.lev()"), "level");
  EXPECT_TRUE(isNil("Save.anon") || luaText("type(Save.anon)") == "nil");
  EXPECT_EQ(luaNumber("Save.big[200]"), 400);
  EXPECT_EQ(luaNumber("Save.big[128]"), 256);
  run("n_ = 0 k_ = next(Save.big, nil) while k_ do n_ = n_ + 1 k_ = next(Save.big, k_) end");
  EXPECT_EQ(number("n_"), 200);
  for (int i = 0; i < 6; i++) {
    KLGOB* g = gob(('g' + std::to_string(i)).c_str());
    ASSERT_NE(g, nullptr) << i;
    EXPECT_EQ(g->handle, handles[i]);
    run("same_ = Save.objs[" + std::to_string(i + 1) + "] == g" + std::to_string(i));
    EXPECT_EQ(number("same_"), 1) << i;
  }
  EXPECT_EQ(luaNumber("holder.count"), 5);
  EXPECT_EQ(luaText("holder.inner.a"), "b");
  run("same_ = holder.friend == g3");
  EXPECT_EQ(number("same_"), 1);
  run("same_ = Save.gs == gameScene and Save.us == guiScene");
  EXPECT_EQ(number("same_"), 1);
  KLGOB* h = gob("holder");
  EXPECT_EQ(drelScene.aiTarget, h ? h->handle : 0);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->sounds.count, 1);
  tolua_pushusertype(drelBindValue(klGobGSGetByIndex(h, 0), DREL_BIND_SOUND), tolua_tag("KLGOBSOUND"));
  lua_setglobal("snd2");
  run("same_ = holder.snd == snd2");
  EXPECT_EQ(number("same_"), 1);
  run("same_ = Save.snd");   // a sound outside an object's table is not saved
  EXPECT_TRUE(isNil("same_"));
  run("same_ = Save.loop or Save.nested.back");
  EXPECT_TRUE(isNil("same_"));
  // The entry writer takes only the game's own writers, during a walk.
  run("drelLuaTableEnumCallback({}, 1, 2, holder, holder)");
  EXPECT_NE(consoleText().find("in function 'drelLuaTableEnumCallback'"), std::string::npos) << consoleText();
  EXPECT_EQ(number("levels"), 2);
  EXPECT_EQ(drelGetCurrentLevelNumber(), 3);
  EXPECT_EQ(number("resolved"), 9);   // two functions and seven objects
  EXPECT_EQ(klGobFindByName("built"), KLGOB_NONE);
  // Every save the game writes, the independent reader reads.
  std::string json = pythonRead("save/proto.sav", "77=4");
  EXPECT_NE(json.find("\"holder\""), std::string::npos);
}

TEST_F(Instant, ThumbnailEdgeFollowsTheWindow) {
  enterLevel(1, 0);
  struct Case {
    int w, h, edge;
  };
  for (Case c : {Case{640, 480, 256}, Case{200, 150, 128}}) {
    ztSetWindowSize(c.w, c.h);
    ASSERT_EQ(ztGetClientWidth(), c.w);
    save("thumb.sav", "");
    ztSetClearColor(1.0f, 0.0f, 0.0f);
    ztClearScreen();
    drelInstantSaveThumbnail("thumb.sav");
    EXPECT_EQ(ztGetClientWidth(), c.w);
    EXPECT_EQ(ztGetClientHeight(), c.h);
    int edge = 0;
    std::vector<uint8_t> px(196608);
    ASSERT_TRUE(drelSaveFileGetThumbnail("thumb.sav", &edge, px.data()));
    EXPECT_EQ(edge, c.edge);
    int red = 0;
    for (int i = 0; i < edge * edge; i++) red += px[i * 3] == 255 && px[i * 3 + 1] == 0 && px[i * 3 + 2] == 0;
    EXPECT_EQ(red, edge * edge) << c.w;
  }
  // The load menu shows the picture and the description.
  drelSaveFileSetDesc("thumb.sav", "the hall");
  drelShowInstantSaveScreenShot("thumb.sav", -1);
  ASSERT_NE(drelInstantScreenShotPicture(), nullptr);
  ASSERT_NE(drelInstantScreenShotText(), nullptr);
  EXPECT_EQ(std::u16string(drelInstantScreenShotText()->text).substr(0, 3), u"the");
  drelHideInstantSaveScreenShot();
  EXPECT_EQ(drelInstantScreenShotPicture(), nullptr);
  EXPECT_EQ(drelInstantScreenShotText(), nullptr);
  // Edges that are no power of two up to 256 show nothing.
  std::vector<uint8_t> file = bytesOf("save/thumb.sav");
  for (uint32_t bad : {0u, 300u, 3u, 512u}) {
    for (int i = 0; i < 4; i++) file[132 + i] = (uint8_t)(bad >> (8 * i));
    putBytes("save/bad.sav", file);
    int edge = -1;
    std::vector<uint8_t> px(196608);
    EXPECT_FALSE(drelSaveFileGetThumbnail("bad.sav", &edge, px.data())) << bad;
    drelShowInstantSaveScreenShot("bad.sav", -1);
    EXPECT_EQ(drelInstantScreenShotPicture(), nullptr) << bad;
    EXPECT_NE(drelInstantScreenShotText(), nullptr) << bad;
    drelHideInstantSaveScreenShot();
  }
}

TEST_F(Instant, DescriptionsAndNames) {
  enterLevel(1, 0);
  std::string desc127(127, 'd');
  save("d.sav", (desc127 + "overflow").c_str());
  std::vector<uint8_t> file = bytesOf("save/d.sav");
  EXPECT_EQ(file[4 + 126], 'd');
  EXPECT_EQ(file[4 + 127], 0);
  EXPECT_EQ(luaText("drelGetSaveFileDesc('d.sav')"), desc127);
  EXPECT_EQ(luaNumber("drelSaveFileExists('d.sav')"), 1);
  EXPECT_EQ(luaNumber("drelSaveFileExists('none.sav')"), 0);
  run("x_ = drelGetSaveFileDesc('none.sav')");
  EXPECT_TRUE(isNil("x_"));
  for (const char* bad : {"../up.sav", "/abs.sav", "c:x.sav", "a\\..\\b", "", "sixteen-chars.sv"})
    EXPECT_FALSE(drelInstantNameIsSafe(bad)) << bad;
  EXPECT_TRUE(drelInstantNameIsSafe("save\\slot1.sav"));
  // A save that does not write leaves the last name, and the later steps
  // leave an older file of that name alone.
  drelSetLastSaveFile(nullptr);
  EXPECT_FALSE(drelInstantSaveWrite("../up.sav"));
  std::filesystem::create_directories("save/taken");
  EXPECT_FALSE(drelInstantSaveWrite("taken"));
  EXPECT_EQ(drelGetLastSaveFile(), nullptr);
  EXPECT_FALSE(drelSaveFileSetDesc("d.sav", "other"));
  EXPECT_FALSE(drelInstantSaveThumbnail("d.sav"));
  EXPECT_EQ(bytesOf("save/d.sav"), file);
  // Script packages check their arguments.
  run("drelStartInstantSave({})");
  EXPECT_NE(consoleText().find("in function 'drelStartInstantSave'"), std::string::npos) << consoleText();
  // nil passes tolua's text test: it reads as the empty name, which is refused.
  EXPECT_EQ(errorOf("drelStartInstantSave(nil, 'words')  drelStartInstantLoad(nil)"),
            "Instant save refused: : not a name in the save folder\n"
            "Instant load refused: : not a name in the save folder");
  EXPECT_EQ(drelInstantRequest, DREL_INSTANT_NONE);
  run("drelStartInstantSave('slot.sav', 'words')");
  EXPECT_EQ(drelInstantRequest, DREL_INSTANT_SAVE);
  EXPECT_STREQ(drelGetMainState()->saveName, "slot.sav");
  EXPECT_STREQ(drelGetMainState()->saveDesc, "words");
  drelInstantRequest = DREL_INSTANT_NONE;
  EXPECT_EQ(luaNumber("drelCanSaveGameNow()"), 1);
}

// A save's name is a file of the save folder, whatever a script passes:
// files elsewhere in the game's directory are never written, read or
// remembered as a save.
TEST_F(Instant, SavesStayInTheSaveFolder) {
  const struct {
    const char* name;
    const char* path;   // null: refused
  } kNames[] = {
      {"slot1.sav", "save\\slot1.sav"}, {"save\\slot1.sav", "save\\slot1.sav"}, {"SAVE/x", "save\\x"},
      {"drelmain", "save\\drelmain"}, {"data/base.zip", nullptr}, {"save\\sub\\x", nullptr},
      {"save\\", nullptr}, {"save\\..", nullptr}, {"..", nullptr}, {"/abs", nullptr}, {"c:x", nullptr},
      {"sixteen-chars.sv", nullptr}, {"", nullptr},
  };
  for (const auto& c : kNames) {
    char path[DREL_INSTANT_PATH_MAX] = "unchanged";
    EXPECT_EQ(drelInstantSavePath(c.name, path), c.path ? 1 : 0) << c.name;
    if (c.path) {
      EXPECT_STREQ(path, c.path) << c.name;
    }
  }

  enterLevel(1, 0);
  const std::string kFiles[] = {"drelmain", "data/base.zip", "update.ini"};
  for (const std::string& f : kFiles) put(f, "original " + f);
  for (const std::string& f : kFiles) {
    SCOPED_TRACE(f);
    const bool plain = f.find('/') == std::string::npos;
    drelInstantRequest = DREL_INSTANT_NONE;
    run("drelStartInstantSave('" + f + "', 'x')");
    EXPECT_EQ(drelInstantRequest, plain ? DREL_INSTANT_SAVE : DREL_INSTANT_NONE);
    EXPECT_EQ(drelInstantSaveWrite(f.c_str()), plain ? 1 : 0);
    EXPECT_EQ(drelSaveFileSetDesc(f.c_str(), "words"), plain ? 1 : 0);
    EXPECT_EQ(luaNumber("drelSaveFileExists('" + f + "')"), plain ? 1 : 0);
    run("x_ = drelGetSaveFileDesc('" + f + "')");
    if (plain) {
      EXPECT_EQ(text("x_"), "words");
    } else {
      EXPECT_TRUE(isNil("x_"));
    }
    drelInstantRequest = DREL_INSTANT_NONE;
    run("drelStartInstantLoad('" + f + "')");
    EXPECT_EQ(drelInstantRequest, plain ? DREL_INSTANT_LOAD : DREL_INSTANT_NONE);
    drelInstantRequest = DREL_INSTANT_NONE;
    run("drelSetLastSaveFile('" + f + "')");
    EXPECT_EQ(drelGetLastSaveFile() != nullptr, plain);
    EXPECT_EQ(std::filesystem::exists("save/" + f), plain);
  }
  EXPECT_FALSE(drelInstantLoadBegin("data/base.zip"));
  EXPECT_NE(consoleText().find("refused: data/base.zip: not a name in the save folder"), std::string::npos)
      << consoleText();
  for (const std::string& f : kFiles) EXPECT_EQ(textOf(f), "original " + f);
}

// A table's count is 16 bits: the writer stops at 65535 entries, and the
// texts it writes are at most 255 characters.
TEST_F(Instant, TablesStopAtTheirCountAndTextsAtTheirLength) {
  enterLevel(1, 0);
  run("Save = {huge = {}, long = strrep('x', 300)} local i = 1 while i <= 65600 do Save.huge[i] = 1 i = i + 1 end");
  save("huge.sav", "");
  run("Save = nil");
  loadFile("huge.sav");
  run("n_ = 0 k_ = next(Save.huge, nil) while k_ do n_ = n_ + 1 k_ = next(Save.huge, k_) end");
  EXPECT_EQ(number("n_"), 65535);
  EXPECT_EQ(luaNumber("strlen(Save.long)"), 255);
}

// Every point of the scripts' table is written: with its heading, without
// one (it comes back without), or with numbers that are not finite (back as
// they were, refused where the point is used). A load puts the saved points
// over the table and takes none away: a level script that reads a point
// before the read, as the sample's checkpoints do, still finds it at every
// later load and new game, even after a file that lacks it.
TEST_F(Instant, EveryPointIsWrittenAndNoLoadTakesOneAway) {
  enterLevel(1, 0);
  object("o1");
  run("points = {start = {x = 1, y = 2, z = 3, f = 90}, nof = {x = 4, y = 5, z = 6}, "
      "nan = {x = 0/0, y = 0, z = 0, f = 0}, far = {x = 1e39, y = 0, z = 0, f = -1/0}, "
      "text = {x = 1, y = 2, z = 3, f = 'north'}, [7] = {x = 7, y = 8, z = 9, f = 10}, "
      "notapoint = 5, partial = {x = 1}, hall = {x = 11, y = 0, z = 0, f = 0}}");
  kluClearConsole();
  ASSERT_EQ(drelInstantSaveWrite("points.sav"), 1) << consoleText();
  EXPECT_EQ(consoleText(), "");
  run("points = {start = {x = 0, y = 0, z = 0, f = 0}, notapoint = 6, later = {x = 1, y = 1, z = 1}, "
      "hall = {x = 11, y = 0, z = 0, f = 0}}");
  loadFile("points.sav");
  EXPECT_EQ(luaNumber("points.start.x + points.start.f"), 91);
  EXPECT_EQ(luaNumber("points.nof.x + points.nof.y + points.nof.z"), 15);
  EXPECT_EQ(luaText("type(points.nof.f)"), "nil");
  EXPECT_EQ(luaText("type(points.text.f)"), "nil");
  EXPECT_EQ(luaNumber("points.nan.x ~= points.nan.x"), 1);
  EXPECT_EQ(luaNumber("points.far.x == 1/0 and points.far.f == -1/0"), 1);
  EXPECT_EQ(luaNumber("points['7'].z"), 9);
  EXPECT_EQ(luaNumber("points.notapoint"), 6);   // no point: the table's own entry stays
  EXPECT_EQ(luaNumber("points.later.x"), 1);
  fvector at{};
  float yaw = 5;
  EXPECT_EQ(drelGetScriptPoint(&at, &yaw, "nof"), 1);
  EXPECT_EQ(at.z, 6);
  EXPECT_EQ(yaw, 5);   // no heading: the caller's stays
  const std::string json = pythonRead("save/points.sav");
  const size_t nof = json.find("\"name\": \"nof\"");
  ASSERT_NE(nof, std::string::npos) << json;
  EXPECT_EQ(json.substr(json.find("\"yaw\"", nof), 11), "\"yaw\": null") << json;

  // A file that lacks a point the level reads, as a save that dropped it.
  run("points.hall = nil");
  ASSERT_EQ(drelInstantSaveWrite("nohall.sav"), 1) << consoleText();
  run("points.hall = {x = 11, y = 0, z = 0, f = 0}  needPoint = 'hall'");
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    run("pointRead = nil");
    kluClearConsole();
    if (i < 2) {
      loadFile("nohall.sav");
    } else {
      drelNewGame(1, 0, 0);
      drelChangeLevel();
    }
    EXPECT_EQ(luaNumber("pointRead"), 11) << consoleText();
    EXPECT_EQ(consoleText().find("failed"), std::string::npos) << consoleText();
  }
  run("needPoint = nil");
}

// A file the check takes may still name an object after a script table or
// give it a field the binding owns: the load replaces neither.
TEST_F(Instant, LoadedNamesAndFieldsReplaceNoScriptValue) {
  enterLevel(2, 1);
  std::string state = textOf(kSource + "/tests/drel/golden.json");
  for (auto [from, to] : {std::pair<std::string, std::string>{"\"name\": \"crate\"", "\"name\": \"Save\""},
                          {"\"s\": \"mark\"", "\"s\": \"handle\""}}) {
    const size_t at = state.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    state.replace(at, from.size(), to);
  }
  std::ofstream("crafted.json") << state;
  std::string cmd = kPython + "write crafted.json save/crafted.sav";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  loadFile("crafted.sav");
  EXPECT_EQ(luaNumber("Save.level"), 3);
  KLGOB* g = klGobFromHandle(klGobFindByName("Save"));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->handle, 0x10000u);
}

// A script value of an object names that object or nothing: not the
// object that takes its handle slot or its address after it, nor, after
// a load, the object the load gives its handle; the values the load
// rebuilds (Save, its objects' own names and tables) name the loaded ones.
TEST_F(Instant, KeptObjectValuesNeverNameAnotherObject) {
  enterLevel(3, 0);
  object("o1");
  object("o2");
  KLGOB* o3 = object("o3");
  run("alias = o3  Save = {keep = o3}  o2.friend = o3  kept = {o3}");
  // Deleted and flushed: no object that comes after it is named.
  run("gone = o1  klGobDelete(o1)");
  frame();
  std::vector<KLGOB*> after;
  for (int i = 0; i < 4; i++) after.push_back(object(("n" + std::to_string(i)).c_str()));
  run("t_ = drelGetGobType(gone)");
  EXPECT_EQ(number("t_"), 0);
  for (KLGOB* g : after) klGobDelete(g);
  frame();
  const klGobHandle h3 = o3->handle;
  save("alias.sav", "alias");
  loadFile("alias.sav");
  KLGOB* loaded = gob("o3");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->handle, h3);
  run("same_ = Save.keep == o3 and o2.friend == o3");
  EXPECT_EQ(number("same_"), 1);
  // Values the load did not rebuild are dead: the rig's view of them and
  // a call that takes an object.
  EXPECT_EQ(gob("alias"), nullptr);
  run("same_ = alias == o3  t_ = drelGetGobType(alias)  u_ = drelGetGobType(kept[1])");
  EXPECT_TRUE(isNil("same_"));
  EXPECT_EQ(number("t_"), 0);
  EXPECT_EQ(number("u_"), 0);
  EXPECT_STREQ(loaded->name, "o3");
}

// The sounds playing on an object, or without one on every object.
void luaPlaying(void) {
  KLGOB* only = drelBindGob(tolua_getusertype(1, nullptr));
  int n = 0;
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
    KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
    if (!g || (only && g != only)) continue;
    for (int i = 0; i < g->sounds.count; i++) n += ztSndIsPlaying(klGobGSGetByIndex(g, i)->instance) ? 1 : 0;
  }
  tolua_pushnumber(n);
}

class InstantValues : public InstantSounds {
 protected:
  void SetUp() override {
    drelLuaUseGamePackage();
    InstantSounds::SetUp();
    drelGuiInit();
    tolua_function(nullptr, "playing", luaPlaying);
    // mk makes an object; four of makes four things with a function and
    // none of asks a function of each of them.
    run("function mk(name) local g = klGobCreate(name) klGobAttach(drelGetScene(), nil, g) return g end\n"
        "function four(f) local t, i = {}, 1 while i <= 4 do t[i] = f() i = i + 1 end return t end\n"
        "function none(t, f) local i = 1 while t[i] do if f(t[i]) then return nil end i = i + 1 end return 1 end\n"
        "function sounding() local g = mk('n') klGobAddSound(g, 'beep', 0) return g end\n"
        "function slider() local n = drelCreateMenuItem(m, 'B') drelMenuItemAddSlider(n, 0.1, 0.25) return n end");
  }
  void TearDown() override {
    drelGuiShutdown();
    InstantSounds::TearDown();
    drelLuaSetGamePackage(nullptr);
  }
};

// A script value names the record it was made for or nothing: a position,
// an orientation or a sound of a deleted object and an item of a cleared
// menu, while another record takes its memory, and the same values of
// objects an instant load makes anew. Writing through one raises the
// field's error or does nothing, and the other record stays as it was. A
// menu's item and a script's light outlive a load and still name themselves.
TEST_F(InstantValues, KeptValuesNameWhatTheyWereMadeForOrNothing) {
  enum Gone { kCleared, kFlushed, kLoaded };
  struct Case {
    const char* what;
    const char* keep;   // makes the record and keeps its value as old
    Gone gone;
    const char* after;  // makes the record that may take its place
    const char* write;  // through old
    const char* error;  // the console's text of the write
    const char* holds;  // sets ok
  };
  const std::string badSelf = "lua: invalid 'self' in accessing variable 'x'";
  const std::string noQuat = "lua: invalid type in variable assignment.      value is 'nil'; 'quaternion' expected. ";
  const char* const upright = "QuatYDir(k.position, k.orientation) ok = k.position.y > 0.99";
  const Case cases[] = {
      {"a deleted object's position", "o = mk('o') old = o.position klGobDelete(o)", kFlushed,
       "n = mk('n') n.position.x = 1", "old.x = 5", badSelf.c_str(), "ok = n.position.x == 1"},
      {"a deleted object's position in a call", "o = mk('o') old = o.position klGobDelete(o)", kFlushed,
       "n = mk('n') n.position.x = 1", "r = VectorSet(old, 5, 5, 5)", "", "ok = n.position.x == 1 and r == nil"},
      {"a deleted object's orientation", "o = mk('o') old = o.orientation klGobDelete(o)", kFlushed,
       "n = mk('n') drelGobSetOrientation(n, 1, 0, 0) k = mk('k')", "k.orientation = old", noQuat.c_str(), upright},
      {"a deleted object's orientation in a call", "o = mk('o') old = o.orientation klGobDelete(o)", kFlushed,
       "n = mk('n') drelGobSetOrientation(n, 1, 0, 0) k = mk('k')", "r = QuatYDir(k.position, old)", "",
       "ok = r == nil and k.position.y == 0"},
      {"a deleted object's sound", "o = mk('o') old = klGobAddSound(o, 'beep', 0) klGobDelete(o)", kFlushed,
       "n = four(sounding)", "klGobGSPlay(old, 1, 1, 0, 0)", "", "ok = playing() == 0"},
      {"an item of a cleared menu", "m = drelCreateMenu(0, 0, 0.04, 0.05, 0.01) old = drelCreateMenuItem(m, 'A')"
       " drelClearMenu(m)", kCleared, "n = four(slider)", "drelMenuItemSetWidgitValue(old, 0.75)", "",
       "ok = none(n, function(i) return i == old or drelMenuItemGetWidgitValue(i) > 0.5 end)"},
      {"the fields of an item of a cleared menu", "m = drelCreateMenu(0, 0, 0.04, 0.05, 0.01)"
       " old = drelCreateMenuItem(m, 'A') drelClearMenu(m)", kCleared, "n = drelCreateMenuItem(m, 'B')",
       "old.Select = 1", "", "ok = n.Select == nil"},
      {"a position across a load", "o = mk('o') o.position.x = 1 old = o.position", kLoaded, "", "old.x = 5",
       badSelf.c_str(), "ok = o.position.x == 1"},
      {"an orientation across a load", "o = mk('o') k = mk('k') drelGobSetOrientation(o, 1, 0, 0) old = o.orientation",
       kLoaded, "", "k.orientation = old", noQuat.c_str(), upright},
      {"a sound across a load", "n = four(sounding) old = klGobAddSound(mk('o'), 'beep', 0)", kLoaded, "",
       "klGobGSPlay(old, 1, 1, 0, 0)", "", "ok = playing() == 0"},
      // What a load does not make anew names itself after it.
      {"a menu's item across a load", "m = drelCreateMenu(0, 0, 0.04, 0.05, 0.01) old = drelCreateMenuItem(m, 'A')"
       " drelMenuItemAddSlider(old, 0.1, 0.25)", kLoaded, "", "drelMenuItemSetWidgitValue(old, 0.75)", "",
       "ok = drelMenuGetItem(m, 0) == old and drelMenuItemGetWidgitValue(old) > 0.7"},
      {"a script's light across a load", "old = klGobGLCreate() old.mark = 7", kLoaded, "", "", "",
       "ok = old.mark == 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enterLevel(3, 0);
    run("old = nil ok = nil r = nil");
    run(c.keep);
    EXPECT_EQ(consoleText(), "");
    if (c.gone == kFlushed) frame();
    if (c.gone == kLoaded) {
      save("values.sav", "values");
      loadFile("values.sav");
    }
    run(c.after);
    EXPECT_EQ(errorOf(c.write), c.error);
    run(c.holds);
    EXPECT_EQ(consoleText(), "");
    EXPECT_TRUE(!isNil("ok"));
  }
}

// A save is taken only when the game can save: not with a level change
// waiting (the file would name the new level over the old one's objects),
// not during a death (it would load as a player who never restarts), not
// with a load asked for. The request and the frame's write both refuse,
// and an older file of the name stays as it was.
TEST_F(Instant, SavesAreRefusedWhileTheGameCannotSave) {
  enterLevel(1, 0);
  KLGOB* o1 = object("o1");
  o1->record->hitPoints = 10;
  drelScene.playerObject = o1->handle;
  save("keep.sav", "older");
  const std::vector<uint8_t> older = bytesOf("save/keep.sav");
  ASSERT_FALSE(older.empty());
  EXPECT_EQ(drelCanSaveGameNow(), 1);
  struct Case {
    const char* what;
    std::function<void()> enter, leave;
  };
  // Kurt's lethal blow that leaves him hit points: his death begins two
  // steps later, and a save between would load as that death again.
  putModel("robot", mwWriteModel(mwTwoSlot()));
  KLGOB* kurt = nullptr;
  auto blowKurt = [&] {
    kurt = make("k", OBJ_KURT, "robot");
    ASSERT_TRUE(drelKurtDataOf(kurt));
    drelScene.playerObject = kurt->handle;
    drelDealDamage(nullptr, kurt, 10, DAMAGE_LAVAFALL, -1);
    EXPECT_GT(kurt->record->hitPoints, 0);
    EXPECT_EQ(drelDeathGetState(), 0);
  };
  auto endKurt = [&] {
    drelScene.playerObject = o1->handle;
    klGobDelete(kurt);
    klGobFlushDeleted(scene);
  };
  const Case cases[] = {
      // First: the level change takes o1 away.
      {"the fatal blow before the death", [o1] { o1->record->hitPoints = 0; }, [o1] { o1->record->hitPoints = 10; }},
      {"a lethal blow that leaves hit points, in the steps before the death", blowKurt, endKurt},
      {"a level change", [] { drelRequestInstantLevel(2, 0); }, [] { drelChangeLevel(); }},
      {"a death", [] { drelDeathStart(2); }, [] { drelDeathReset(); }},
      {"a load asked for", [] { drelRestartInstantLoad("keep.sav"); },
       [] {
         drelInstantRequest = DREL_INSTANT_NONE;
         drelInstantDropLoad();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.enter();
    EXPECT_EQ(drelCanSaveGameNow(), 0);
    const int32_t request = drelInstantRequest;
    kluClearConsole();
    run("drelStartInstantSave('keep.sav', 'newer')");
    EXPECT_EQ(drelInstantRequest, request);   // nothing asked for, nothing replaced
    EXPECT_NE(consoleText().find("Instant save refused: keep.sav: the game cannot save now"), std::string::npos)
        << consoleText();
    // Asked for before, written now: refused as well.
    EXPECT_EQ(drelInstantSaveWrite("keep.sav"), 0);
    EXPECT_EQ(drelSaveFileSetDesc("keep.sav", "newer"), 0);
    EXPECT_EQ(bytesOf("save/keep.sav"), older);
    c.leave();
    EXPECT_EQ(drelCanSaveGameNow(), 1);
  }
  kluClearConsole();
}

// The writer, the check and the read take tables as deep as the format
// allows, past the script library's few nested blocks; a deeper one, or a
// walk a script error ends, refuses the save whole and leaves the older
// file as it was.
TEST_F(Instant, NestedTablesSaveAndLoadAsDeepAsTheFormatAllows) {
  enterLevel(1, 0);
  object("o1");
  // A chain of n tables below t, the innermost holding the depth and o1.
  auto chain = [&](const std::string& t, int n) {
    run("local c = " + t + " local i = 1 while i <= " + std::to_string(n) +
        " do c.next = {} c = c.next i = i + 1 end c.depth = " + std::to_string(n) + " c.gob = o1");
  };
  auto bottom = [&](const std::string& t, int n, const std::string& field) {
    std::string e = t;
    for (int i = 0; i < n; i++) e += ".next";
    return e + "." + field;
  };
  for (int n : {8, 9, 31}) {
    SCOPED_TRACE(n);
    run("Save = {}  o1.own = {}");
    chain("Save", n);
    chain("o1.own", n - 1);   // the object's own table is one level down
    save("deep.sav", "deep");
    ASSERT_EQ(consoleText(), "");
    run("Save = nil  o1.own = nil");
    loadFile("deep.sav");
    ASSERT_EQ(consoleText(), "");
    EXPECT_EQ(luaNumber(bottom("Save", n, "depth")), n);
    EXPECT_EQ(luaNumber(bottom("o1.own", n - 1, "depth")), n - 1);
    run("same_ = " + bottom("Save", n, "gob") + " == o1");
    EXPECT_EQ(number("same_"), 1);
  }
  const std::vector<uint8_t> older = bytesOf("save/deep.sav");
  struct Case {
    const char* what;
    std::string script, why;
  };
  const Case cases[] = {
      {"Save too deep", "Save = {} o1.own = nil", "tables nest too deep"},
      {"an object's own table too deep", "Save = {} o1.own = {} local c = o1.own local i = 1 "
                                         "while i <= 40 do c.next = {} c = c.next i = i + 1 end",
       "tables nest too deep"},
      {"a walk that raises", "Save = {bad = 1} o1.own = nil function LuaTableEnum(t) error('walk') end",
       "a script error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(c.script);
    if (std::string(c.what) == "Save too deep") chain("Save", 32);
    kluClearConsole();
    EXPECT_EQ(drelInstantSaveWrite("deep.sav"), 0);
    EXPECT_NE(consoleText().find("Instant save refused: deep.sav: " + c.why), std::string::npos) << consoleText();
    EXPECT_EQ(bytesOf("save/deep.sav"), older);
    EXPECT_EQ(drelSaveFileSetDesc("deep.sav", "x"), 0);
    ASSERT_EQ(drelLuaRunScript("protocol"), 1);
  }
  // Later saves of the run are whole again.
  kluClearConsole();
  run("Save = {fine = 1} o1.own = nil");
  EXPECT_EQ(drelInstantSaveWrite("deep.sav"), 1) << consoleText();
  loadFile("deep.sav");
  EXPECT_EQ(luaNumber("Save.fine"), 1);
  kluClearConsole();
}

// A blink saved mid-flicker: the file holds the object's own transparency,
// so that the blink ends at it after the load; the flicker goes on in the
// game that saved.
TEST_F(Instant, ABlinkSavedMidFlickerEndsAtTheOwnTransparency) {
  enterLevel(1, 0);
  putModel("box", mwWriteModel(mwCube()));
  KLGOB* g = make("blinker", OBJ_SCENERY, "box");
  ASSERT_NE(g->model, nullptr);
  klGobGMSetTransparency(g, 0.8f);
  for (int frames = 1; frames <= 3; frames++) {
    SCOPED_TRACE(frames);
    drelBlinkStartTimed(g, 5.0f, 1);
    for (int i = 0; i < frames; i++) drelBlinkDraw(g);
    const float flickered = g->model->transparency;
    EXPECT_LT(flickered, 0.5f);
    save("blink.sav", "blink");
    EXPECT_EQ(g->model->transparency, flickered);
    loadFile("blink.sav");
    g = gob("blinker");
    ASSERT_NE(g, nullptr);
    EXPECT_FLOAT_EQ(g->model->transparency, 0.8f);
    drelBlinkDraw(g);
    EXPECT_LT(g->model->transparency, 0.5f);
    drelBlinkStop(g);
    EXPECT_FLOAT_EQ(g->model->transparency, 0.8f);
  }
}

// The thumbnail draws the frame's interface without running it: a global
// timer due then calls back in its own step, once.
TEST_F(Instant, TheThumbnailRunsNoTimerOut) {
  enterLevel(1, 0);
  run("calls = 0  Save = {globaltimercallback = function() calls = calls + 1 end}");
  ztSetGlobalTime(10);
  drelSetGlobalTimer(2);
  drelGlobalTimerUpdate();
  EXPECT_STREQ(drelGlobalTimerText(), "0:03");
  save("thumb.sav", "");
  ztSetGlobalTime(13);   // due in the thumbnail's frame
  EXPECT_EQ(drelInstantSaveThumbnail("thumb.sav"), 1);
  EXPECT_EQ(number("calls"), 0);
  drelGlobalTimerUpdate();
  EXPECT_EQ(number("calls"), 1);
}

// A load replaces every object: a placement or stasis toggle queued before
// its read names an object that is gone, even when the read gives that
// handle to a loaded object.
TEST_F(Instant, PlacementsQueuedBeforeALoadReachNoLoadedObject) {
  enterLevel(1, 0);
  run("points = {far = {x = 50, y = 0, z = 0, f = 0}}");
  KLGOB* x = object("x");
  x->position = {1, 2, 3};
  const klGobHandle h = x->handle;
  uint16_t generation, slot;
  klGobHandleSplit(h, &generation, &slot);
  save("queue.sav", "queue");
  klGobDelete(x);
  frame();
  // The next object in that slot takes x's handle, and is queued.
  klGobHandleSetGeneration(slot, (uint16_t)(generation - 1));
  KLGOB* y = object("y");
  ASSERT_EQ(y->handle, h);
  drelGobSyncSetPosition(y, "far");
  drelGobSyncEnterStasis(y);
  loadFile("queue.sav");
  KLGOB* back = gob("x");
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->handle, h);
  drelGobSyncApply();
  EXPECT_EQ(back->position.x, 1.0f);
  EXPECT_FALSE(klGobIsStasis(back));
}

TEST_F(Instant, ReadStepsActOnlyInALoadAndACameraShotEndsWithIt) {
  enterLevel(1, 0);
  KLGOB* keep = object("keep");
  run("drelGobCreateInstant() drelGobResolveInstant()");
  EXPECT_EQ(gob("keep"), keep);
  EXPECT_EQ(klGobFromHandle(keep->handle), keep);

  KLGOB* camera = object("camera");
  camera->camera = klGobGCCreate();
  drelModeSetDefaultCamera(camera);
  object("matrixcamera");
  drelDisableDefaultCamera();
  ASSERT_FALSE(drelIsDefaultCameraEnabled());
  save("shot.sav", "");
  loadFile("shot.sav");
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobFindByName("matrixcamera"), KLGOB_NONE);
  EXPECT_TRUE(drelIsDefaultCameraEnabled());
  EXPECT_NE(klGobFindByName("keep"), KLGOB_NONE);

  // A script that switched the default camera off keeps it off.
  drelDisableDefaultCamera();
  save("script.sav", "");
  loadFile("script.sav");
  EXPECT_FALSE(drelIsDefaultCameraEnabled());
}

// A level script that makes a room before the read: the read replaces its
// object, and the room must not outlive it.
TEST_F(Instant, RoomsOfObjectsTheReadReplacesGoWithThem) {
  enterLevel(1, 0);
  putModel("box", mwWriteModel(mwCube()));
  save("rooms.sav", "");
  run("buildRoom = 1");
  loadFile("rooms.sav");
  EXPECT_EQ(number("roomBuilt"), 0);   // the room was made
  EXPECT_EQ(drelGetRoomCount(), 0);
}

TEST_F(Instant, ARefusedRestartFallsBackToTheAutoSave) {
  enterLevel(1, 0);
  putBytes("save/broken.sav", {7, 0, 0, 0});
  drelSetLastSaveFile("broken.sav");
  drelRestartGame();
  ASSERT_EQ(drelInstantRequest, DREL_INSTANT_LOAD);
  drelInstantRequest = DREL_INSTANT_NONE;
  drelInstantLoadBegin(drelGetMainState()->saveName);
  EXPECT_NE(consoleText().find("Instant load refused: broken.sav: the file ends early"), std::string::npos);
  ASSERT_TRUE(drelLevelChangePending());
  EXPECT_FALSE(drelLoadLevelIsInstant());
  EXPECT_EQ(drelGetLevel(), 0);   // no auto-save: the title
}

// Offsets into the golden file's body, found by the independent reader's
// layout: the header is fixed, the body follows at 196746.
TEST_F(Instant, RefusedFilesLeaveTheGameAsItWas) {
  const std::vector<uint8_t> good = goldenFile();
  ASSERT_EQ(drelInstantCheck(good.data(), good.size()), nullptr);
  KLGOB* crate = gob("crate");
  const uint32_t handle = crate->handle;

  std::vector<std::pair<std::string, std::vector<uint8_t>>> bad;
  for (size_t n : {(size_t)0, (size_t)4, (size_t)196745})
    bad.push_back({"short header " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
  // Every cut of the body, but only some inside the 4096 bytes of generations.
  const size_t gensAt = 196746 + 2 + 6 + 16 + 15;
  for (size_t n = 196746; n < good.size(); n += n >= gensAt && n < gensAt + 4090 ? 61 : 1)
    bad.push_back({"cut at " + std::to_string(n), std::vector<uint8_t>(good.begin(), good.begin() + n)});
  auto patched = [&](const char* why, size_t at, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = good;
    std::copy(with.begin(), with.end(), b.begin() + (long)at);
    bad.push_back({why, b});
  };
  patched("version 6", 0, {6, 0, 0, 0});
  patched("section 40", 196745, {40});
  patched("points 65535", 196746, {0xff, 0xff});
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  bad.push_back({"a byte too many", extra});
  // A scene block: floor, gravity, then its object count.
  const size_t pointsEnd = 196746 + 2 + 6 + 16;
  const size_t gens = gensAt, guiScene = gens + 4096, gameScene = guiScene + 20;
  patched("objects 2^31-1", gameScene + 16, {0xff, 0xff, 0xff, 0x7f});
  patched("gui objects 5000", guiScene + 16, {0x88, 0x13, 0, 0});
  patched("gui objects 1", guiScene + 16, {1, 0, 0, 0});
  patched("generation of slot 0", gens, {9, 0});
  patched("Save marker 7", pointsEnd, {7});
  // A deep nest: Save holding 40 tables inside each other.
  {
    std::vector<uint8_t> b(good.begin(), good.begin() + (long)pointsEnd);
    b.push_back(10);
    for (int i = 0; i < 40; i++) b.insert(b.end(), {1, 0, 2, 'k', 0, 10});
    EXPECT_STREQ(drelInstantCheck(b.data(), b.size()), "tables nest too deep");
    bad.push_back({"deep nest", b});
  }
  size_t n = 0;
  for (auto& [why, bytes] : bad) {
    putBytes("save/bad.sav", bytes);
    const size_t objects = klSceneGetGob(scene, 0) ? 1 : 0;
    drelInstantLoadBegin("bad.sav");
    EXPECT_FALSE(drelLevelChangePending()) << why;
    EXPECT_FALSE(drelInstantLoadPending()) << why;
    EXPECT_EQ(gob("crate"), crate) << why;
    EXPECT_EQ(crate->handle, handle) << why;
    EXPECT_EQ(objects, 1u);
    EXPECT_EQ(luaNumber("Save.level"), 3) << why;
    n++;
  }
  EXPECT_NE(consoleText().find("Instant load refused: bad.sav: "), std::string::npos);
  EXPECT_GT(n, 300u);
}

// A grenade in flight and a blower: their class data through the save, the
// independent reader and the load. DREL_INSTANT_SEED names a file that
// keeps the save's bytes from the level byte on (the fuzz target's seed in
// corpus/instant).
TEST_F(Instant, AGrenadeInFlightAndABlowerComeBack) {
  enterLevel(2, 1);
  uint32_t fan[4] = {drelParamFromFloat(1.5f), drelParamFromFloat(6), drelParamFromFloat(8), drelParamFromFloat(1)};
  fvector at = {0, 0, 10};
  KLGOB* blower = drelCreateObject("fan", OBJ_BLOWERCYLINDER, scene, nullptr, -1, &at, nullptr, nullptr, fan);
  KLGOB* grenade = drelCreateObject("grenade", OBJ_GRENADE, scene, nullptr, -1, &at, nullptr, nullptr, nullptr);
  drelShootBullet(grenade, blower, nullptr, nullptr);
  frame();
  frame();
  const drelBulletData shot = *static_cast<drelBulletData*>(grenade->record->classData);
  ASSERT_EQ(shot.active, 1);
  save("seed.sav", "A grenade and a fan");
  if (const char* keep = std::getenv("DREL_INSTANT_SEED")) {
    const std::vector<uint8_t> all = bytesOf("save/seed.sav");
    ASSERT_GT(all.size(), (size_t)DREL_IS_LEVEL);
    putBytes(keep, {all.begin() + DREL_IS_LEVEL, all.end()});
  }
  const std::string json = pythonRead("save/seed.sav");
  const size_t life = json.find("\"lifetime left\": ");
  ASSERT_NE(life, std::string::npos) << json;
  EXPECT_EQ((float)std::stod(json.substr(life + 17)), shot.lifetimeLeft);
  EXPECT_NE(json.find("\"strength\": 8.0"), std::string::npos) << json;

  loadFile("seed.sav");
  KLGOB* g = klGobFromHandle(klGobFindByName("grenade"));
  KLGOB* f = klGobFromHandle(klGobFindByName("fan"));
  ASSERT_NE(g, nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(drelGobClassId(g), GOBCLASS_BULLET);
  const drelBulletData* back = static_cast<drelBulletData*>(g->record->classData);
  EXPECT_EQ(back->classRow, drelBulletClassFind(OBJ_GRENADE));
  EXPECT_EQ(back->active, shot.active);
  EXPECT_EQ(back->lifetimeLeft, shot.lifetimeLeft);
  EXPECT_EQ(back->shooter, f->handle);
  EXPECT_EQ(back->target, KLGOB_NONE);
  EXPECT_EQ(back->landPending, shot.landPending);
  const drelBlowerData* air = drelBlowerDataOf(f);
  ASSERT_NE(air, nullptr);
  EXPECT_EQ(air->enabled, 1);
  EXPECT_EQ(air->shape, DREL_BLOWER_STREAM);
  EXPECT_EQ(air->radius, 1.5f);
  EXPECT_EQ(air->length, 6);
  EXPECT_EQ(air->strength, 8);
  EXPECT_EQ(air->flags, 1);
}

// A grunt and a Doganboy with its bounce sound: their 188-byte blocks
// through the save, the independent reader and the load. DREL_WALKER_SEED
// names a file that keeps the save's bytes from the level byte on (a seed
// of corpus/instant).
TEST_F(InstantSounds, WalkersComeBackWithTheirBlocks) {
  enterLevel(2, 1);
  putBytes("data/dogan_bounce.wav", riffWave(1, 22050, 16, sinePcm(64, 16, 1000)));
  KLGOB* grunt = make("grunt", OBJ_GRUNT);
  KLGOB* dogan = make("dogan", OBJ_DOGANBOY);
  drelWalkerData* g = drelWalkerDataOf(grunt);
  drelWalkerData* d = drelWalkerDataOf(dogan);
  ASSERT_TRUE(g && d && d->bounceSound);
  g->moveMode = 2;
  g->desiredHeading = 1.25f;
  g->penEnabled = 1;
  g->penCentre = {1, 2, 3};
  g->penRadius = 10;
  g->moveTarget = {4, 5, 6};
  g->rePlanTime = 0.75f;
  g->weakSpotCycle = 2.5f;
  d->alerted = 1;
  d->tumbleTime = 1.5f;
  const drelWalkerData gruntWas = *g, doganWas = *d;
  save("walkers.sav", "Two walkers");
  if (const char* keep = std::getenv("DREL_WALKER_SEED")) {
    const std::vector<uint8_t> all = bytesOf("save/walkers.sav");
    ASSERT_GT(all.size(), (size_t)DREL_IS_LEVEL);
    putBytes(keep, {all.begin() + DREL_IS_LEVEL, all.end()});
  }
  const std::string json = pythonRead("save/walkers.sav");
  for (const char* field : {"\"re-plan time\": 0.75,", "\"weak-spot cycle\": 2.5,", "\"pen centre\": [",
                            "\"type row\": 207,", "\"bounce sound\": 0\n", "\"tumble time\": 1.5,"})
    EXPECT_NE(json.find(field), std::string::npos) << field << json;

  loadFile("walkers.sav");
  grunt = klGobFromHandle(klGobFindByName("grunt"));
  dogan = klGobFromHandle(klGobFindByName("dogan"));
  ASSERT_TRUE(grunt && dogan);
  g = drelWalkerDataOf(grunt);
  d = drelWalkerDataOf(dogan);
  ASSERT_TRUE(g && d);
  EXPECT_EQ(memcmp(g, &gruntWas, sizeof *g), 0);
  EXPECT_EQ(d->bounceSound, klGobGSGetByIndex(dogan, 0));
  drelWalkerData back = *d, was = doganWas;
  back.bounceSound = was.bounceSound = nullptr;   // a sound of the new object
  EXPECT_EQ(memcmp(&back, &was, sizeof back), 0);
}

// The fuzz target's seed of the two walkers is a file the check takes;
// cut within the last block, it is refused.
TEST_F(Instant, TheWalkersSeedIsAFileTheCheckTakes) {
  const std::vector<uint8_t> seed = bytesOf(kSource + "/tests/drel/corpus/instant/walkers");
  ASSERT_FALSE(seed.empty());
  std::vector<uint8_t> file(DREL_IS_LEVEL, 0);
  file[0] = DREL_INSTANT_VERSION;
  file.insert(file.end(), seed.begin(), seed.end());
  EXPECT_STREQ(drelInstantCheck(file.data(), file.size()), nullptr);
  const uint8_t dogan[4] = {207, 0, 0, 0};   // the Doganboy's block starts with its type
  auto at = std::find_end(file.begin(), file.end(), std::begin(dogan), std::end(dogan));
  ASSERT_NE(at, file.end());
  file.resize((size_t)(at - file.begin()) + 100);
  EXPECT_NE(drelInstantCheck(file.data(), file.size()), nullptr);
}

// A door, a pool of lava and a wreck: the 20- and 16-byte blocks through the
// save, the independent reader and the load; a lava kind outside the lava
// types refuses the file, and a check leaves the live objects alone.
// DREL_OBJECT_SEED names a file that keeps the save's bytes from the level
// byte on (a seed of corpus/instant).
TEST_F(Instant, ADoorLavaAndAWreckComeBack) {
  enterLevel(2, 1);
  KLGOB* door = make("door", OBJ_PROXDOOR1, nullptr, 6, 0, -3);
  KLGOB* lava = make("lava", OBJ_LAVA, nullptr, 5, 1.0f);
  KLGOB* wreck = make("wreck", OBJ_DESTRUCTABLE, nullptr, 20, 1);
  drelProxDoorData* d = drelProxDoorDataOf(door);
  drelLavaData* l = drelLavaDataOf(lava);
  ASSERT_TRUE(d && l);
  drelProxDoorLock(door, 1);
  d->open = 1;
  l->lastDamage = 2.25f;
  drelDealDamage(nullptr, wreck, 25, DAMAGE_GOODGUY, -1);
  ASSERT_EQ(wreck->record->damageFilter, 0);
  const drelProxDoorData doorWas = *d;
  const drelLavaData lavaWas = *l;
  save("objects.sav", "A door, lava and a wreck");
  const std::vector<uint8_t> file = bytesOf("save/objects.sav");
  if (const char* keep = std::getenv("DREL_OBJECT_SEED")) {
    ASSERT_GT(file.size(), (size_t)DREL_IS_LEVEL);
    putBytes(keep, {file.begin() + DREL_IS_LEVEL, file.end()});
  }
  const std::string json = pythonRead("save/objects.sav");
  for (const char* field : {"\"spare\": -3,", "\"radius\": 6.0,", "\"locked\": 1\n", "\"kind\": 530,",
                            "\"interval\": 1.0,", "\"last damage\": 2.25\n"})
    EXPECT_NE(json.find(field), std::string::npos) << field << json;

  // A check changes nothing; a lava kind of 529 is refused.
  ASSERT_EQ(drelInstantCheck(file.data(), file.size()), nullptr);
  EXPECT_EQ(drelProxDoorDataOf(door), d);
  EXPECT_EQ(d->open, 1);
  std::vector<uint8_t> bad = file;
  const uint8_t block[8] = {0x12, 0x02, 0, 0, 5, 0, 0, 0};   // 530, 5
  auto at = std::search(bad.begin(), bad.end(), std::begin(block), std::end(block));
  ASSERT_NE(at, bad.end());
  *at = 0x11;
  EXPECT_NE(drelInstantCheck(bad.data(), bad.size()), nullptr);

  d->open = 0;
  d->locked = 0;
  loadFile("objects.sav");
  door = klGobFromHandle(klGobFindByName("door"));
  lava = klGobFromHandle(klGobFindByName("lava"));
  wreck = klGobFromHandle(klGobFindByName("wreck"));
  ASSERT_TRUE(door && lava && wreck);
  d = drelProxDoorDataOf(door);
  l = drelLavaDataOf(lava);
  ASSERT_TRUE(d && l);
  EXPECT_EQ(std::memcmp(d, &doorWas, sizeof doorWas), 0);
  EXPECT_EQ(std::memcmp(l, &lavaWas, sizeof lavaWas), 0);
  EXPECT_EQ(drelGobClassId(wreck), GOBCLASS_DESTRUCTABLE);
  EXPECT_EQ(wreck->record->hitPoints, 0);
  EXPECT_EQ(wreck->record->maximumHitPoints, 0);
  EXPECT_EQ(wreck->record->damageFilter, 0);
}

// The Doctor's 500-byte block, read apart from the game by its layout and
// loaded back equal; DREL_INSTANT_DOC_SEED names a file that takes the
// body as a fuzz seed.
TEST_F(Instant, TheDoctorsBlockReadsApartAndLoadsBackEqual) {
  enterLevel(2, 1);
  for (auto& row : tableRows("drel/tables/item_classes.tsv")) putModel(unquote(row[1]), kmWrite(heldItemModel()));
  putModel("dr", kmWrite(doctorModel()));
  KLGOB* doc = make("doc", OBJ_DOC);
  drelDocData* d = drelDocDataOf(doc);
  ASSERT_NE(d, nullptr);
  for (drelInventoryState& hand : d->hands) drelInventoryAdd(&hand, DREL_INVENTORY_EMPTY_HAND, 1);
  drelDocGiveItem(doc, OBJ_TOASTER, 1);
  drelDocGiveItem(doc, OBJ_POP, 2);
  drelInventorySelect(&d->hands[0], 1);
  drelDocUseHand(doc, 0);
  ASSERT_EQ(drelDocGetHeldItem(doc, 0), OBJ_TOASTER);
  d->firstThink = 0;
  d->bowl = 1;
  d->hydeLifeTime = 12.5f;
  d->shockLeft = 0.25f;
  d->combination = drelItemFindCombination(OBJ_TOASTER, OBJ_LOAF);
  const drelDocData before = *d;
  std::vector<drelInventorySlot> slots;
  for (const drelInventoryState& hand : d->hands) slots.insert(slots.end(), hand.slots, hand.slots + hand.slotCount);
  save("doc.sav", "the Doctor");
  if (const char* keep = std::getenv("DREL_INSTANT_DOC_SEED")) {
    const std::vector<uint8_t> all = bytesOf("save/doc.sav");
    putBytes(keep, {all.begin() + DREL_IS_LEVEL, all.end()});
  }
  const std::string json = pythonRead("save/doc.sav");
  EXPECT_NE(json.find("\"hyde life time\": 12.5"), std::string::npos) << json;
  EXPECT_NE(json.find("\"left held type\": 329"), std::string::npos) << json;
  EXPECT_NE(json.find("\"combination second\": 328"), std::string::npos) << json;
  EXPECT_NE(json.find("\"item type\": 341"), std::string::npos) << json;

  d->bowl = 0;
  loadFile("doc.sav");
  KLGOB* back = klGobFromHandle(klGobFindByName("doc"));
  ASSERT_NE(back, nullptr);
  const drelDocData* b = drelDocDataOf(back);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bowl, 1);
  EXPECT_EQ(b->hydeLifeTime, before.hydeLifeTime);
  EXPECT_EQ(b->shockLeft, before.shockLeft);
  EXPECT_EQ(b->heldType[0], OBJ_TOASTER);
  EXPECT_EQ(b->held[0], before.held[0]);
  EXPECT_EQ(b->ladder, before.ladder);
  EXPECT_EQ(b->palm[1], before.palm[1]);
  EXPECT_EQ(b->combination, before.combination);
  ASSERT_EQ(slots.size(), 2u * DREL_DOC_HAND_SLOTS);
  for (int hand = 0; hand < 2; hand++)
    for (int i = 0; i < DREL_DOC_HAND_SLOTS; i++) {
      const drelInventorySlot& was = slots[(size_t)(hand * DREL_DOC_HAND_SLOTS + i)];
      EXPECT_EQ(b->hands[hand].slots[i].type, was.type);
      EXPECT_EQ(b->hands[hand].slots[i].count, was.count);
      EXPECT_EQ(b->hands[hand].slots[i].mark, was.mark);
    }
}

// Hyde's 72-byte block and a Kurt in sniper mode, read apart from the game
// and loaded back: Hyde's fields, and Kurt still of the sniper class.
// DREL_INSTANT_HYDE_SEED names a file that takes the body as a fuzz seed.
TEST_F(Instant, HydeAndASniperKurtComeBack) {
  enterLevel(2, 1);
  KLGOB* hyde = make("hyde", OBJ_HYDE);
  KLGOB* kurt = make("kurt", OBJ_KURT);
  drelHydeData* h = drelHydeDataOf(hyde);
  drelKurtData* k = drelKurtDataOf(kurt);
  ASSERT_TRUE(h && k);
  h->combo = 3;
  h->lifeLeft = 12.5f;
  h->lifeWarned = 1;
  h->converting = 1;
  h->growthPending = 1;
  drelGobSetClass(kurt, GOBCLASS_KURTSNIPER);
  k->shieldStrength = 120;
  k->lastSniperShot = 7.25f;
  const drelHydeData before = *h;
  save("hyde.sav", "Hyde and a sniper");
  const std::vector<uint8_t> all = bytesOf("save/hyde.sav");
  if (const char* keep = std::getenv("DREL_INSTANT_HYDE_SEED")) putBytes(keep, {all.begin() + DREL_IS_LEVEL, all.end()});
  const std::string json = pythonRead("save/hyde.sav");
  for (const char* field : {"\"punch combo\": 3,", "\"life left\": 12.5,", "\"growth pending\": 1,",
                            "\"landing sound\": -1\n"})
    EXPECT_NE(json.find(field), std::string::npos) << field << json;

  h->combo = 0;
  loadFile("hyde.sav");
  hyde = klGobFromHandle(klGobFindByName("hyde"));
  kurt = klGobFromHandle(klGobFindByName("kurt"));
  ASSERT_TRUE(hyde && kurt);
  const drelHydeData* b = drelHydeDataOf(hyde);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->combo, 3);
  EXPECT_EQ(b->lifeLeft, before.lifeLeft);
  EXPECT_EQ(b->lifeWarned, 1);
  EXPECT_EQ(b->converting, 1);
  EXPECT_EQ(b->growthPending, 1);
  EXPECT_EQ(b->speedFactor, before.speedFactor);
  EXPECT_EQ(drelGobClassId(kurt), GOBCLASS_KURTSNIPER);
  k = drelKurtDataOf(kurt);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->shieldStrength, 120);
  EXPECT_EQ(k->lastSniperShot, 7.25f);
}

// The fuzz target's seed of Hyde and a sniper-mode Kurt is a file the check
// takes; cut within the objects, it is refused.
TEST_F(Instant, TheHydeSeedIsAFileTheCheckTakes) {
  const std::vector<uint8_t> seed = bytesOf(kSource + "/tests/drel/corpus/instant/hyde-sniper");
  ASSERT_FALSE(seed.empty());
  std::vector<uint8_t> file(DREL_IS_LEVEL, 0);
  file[0] = DREL_INSTANT_VERSION;
  file.insert(file.end(), seed.begin(), seed.end());
  EXPECT_STREQ(drelInstantCheck(file.data(), file.size()), nullptr);
  file.resize(file.size() - 300);
  EXPECT_NE(drelInstantCheck(file.data(), file.size()), nullptr);
}

}  // namespace

// A spawner, an emitter, a turret, a sphere and an ambient sound: their
// blocks through the save, the independent reader and the load, equal; a
// spawner name that does not end within its 16 bytes refuses the file.
// DREL_SPAWNER_SEED names a file that takes the body as a fuzz seed.
TEST_F(InstantSounds, SpawnersTurretsSpheresAndAmbientSoundsComeBack) {
  enterLevel(2, 1);
  KLGOB* hive = make("hive", OBJ_SPAWNER, nullptr, 2);
  drelSpawnerSetSpawnedObject(hive, 7777, "abcdefghijklmno", 5, 0, 0, 1, 2.0f, nullptr);
  drelSpawnerQueue(hive, 3);
  KLGOB* heat = make("heat", 651);
  KLGOB* gun = make("gun", OBJ_TURRET, nullptr, 30, 45, 10, 0);
  const fvector at = {1, 2, 10};
  uint32_t p[4] = {drelParamFromFloat(6), drelParamFromFloat(4), drelParamFromFloat(2), drelParamFromFloat(30)};
  KLGOB* orb = drelCreateObject("orb", OBJ_SPHEREOFDOOM, scene, nullptr, -1, &at, nullptr, nullptr, p);
  KLGOB* hum = make("hum", OBJ_AMBIENTSOUND, "beep", 1, 4, 0.5f, 0.75f);
  ztSetGlobalTime(3);
  frame();
  frame();
  ASSERT_TRUE(drelSpawnerDataOf(hive) && drelAreaDamageDataOf(heat) && drelTurretDataOf(gun) && drelSphereDataOf(orb) &&
              drelAmbientDataOf(hum));
  drelSpawnerDataOf(hive)->offset = {0, 0, 2};
  drelSpawnerDataOf(hive)->reach = 1.5f;
  drelTurretDataOf(gun)->gunSlot = 3;
  const drelSpawnerData hiveWas = *drelSpawnerDataOf(hive);
  const drelAreaDamageData heatWas = *drelAreaDamageDataOf(heat);
  const drelTurretData gunWas = *drelTurretDataOf(gun);
  const drelSphereData orbWas = *drelSphereDataOf(orb);
  const drelAmbientData humWas = *drelAmbientDataOf(hum);
  save("kinds.sav", "Spawners and the rest");
  const std::vector<uint8_t> file = bytesOf("save/kinds.sav");
  if (const char* keep = std::getenv("DREL_SPAWNER_SEED")) {
    ASSERT_GT(file.size(), (size_t)DREL_IS_LEVEL);
    putBytes(keep, {file.begin() + DREL_IS_LEVEL, file.end()});
  }
  const std::string json = pythonRead("save/kinds.sav");
  for (const char* field : {"\"name\": \"abcdefghijklmno\",", "\"queued\": 2,", "\"reach\": 1.5\n",
                            "\"maximum damage\": 12,", "\"gun slot\": 3\n", "\"spin rate\": 2.0,",
                            "\"look-ahead\": 3.5,", "\"maximum interval\": 4.0,", "\"volume\": 0.75,"})
    EXPECT_NE(json.find(field), std::string::npos) << field << json;

  ASSERT_EQ(drelInstantCheck(file.data(), file.size()), nullptr);
  std::vector<uint8_t> bad = file;
  const std::string name = "abcdefghijklmno";
  auto pos = std::search(bad.begin(), bad.end(), name.begin(), name.end());
  ASSERT_NE(pos, bad.end());
  ASSERT_EQ(pos[15], 0);
  pos[15] = 'p';
  EXPECT_NE(drelInstantCheck(bad.data(), bad.size()), nullptr);

  drelSpawnerDataOf(hive)->queued = 0;
  loadFile("kinds.sav");
  auto back = [](const char* n) { return klGobFromHandle(klGobFindByName(n)); };
  ASSERT_TRUE(back("hive") && back("heat") && back("gun") && back("orb") && back("hum"));
  EXPECT_EQ(std::memcmp(drelSpawnerDataOf(back("hive")), &hiveWas, sizeof hiveWas), 0);
  EXPECT_EQ(std::memcmp(drelAreaDamageDataOf(back("heat")), &heatWas, sizeof heatWas), 0);
  EXPECT_EQ(std::memcmp(drelTurretDataOf(back("gun")), &gunWas, sizeof gunWas), 0);
  EXPECT_EQ(std::memcmp(drelSphereDataOf(back("orb")), &orbWas, sizeof orbWas), 0);
  EXPECT_EQ(std::memcmp(drelAmbientDataOf(back("hum")), &humWas, sizeof humWas), 0);
}

// Words of the kinds' blocks that the code steps, indexes or switches on:
// each found in a save by two values it may hold, then given one it never
// holds. The check and the load refuse the file; a load that took it would
// run the level into the fault.
TEST_F(Instant, WordsOutsideTheirRangeRefuseTheFile) {
  enterLevel(2, 1);
  putModel("robot", mwWriteModel(mwTwoSlot()));
  putModel("kurt", kmWrite(kmKurt()));
  putModel("dr", kmWrite(doctorModel()));
  struct Word {
    const char* what;
    int type;
    std::function<void(KLGOB*, int32_t)> set;
    int32_t a, b;   // two values the game writes, differing in their low byte
    std::vector<uint32_t> bad;
  };
  auto kurt = [](KLGOB* g) { return drelKurtDataOf(g); };
  auto max = [](KLGOB* g) { return drelMaxDataOf(g); };
  const uint32_t huge = 0x7fffffffu, lowest = 0x80000000u, wide = 0x10000000u;
  const Word words[] = {
      {"Kurt's gun", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->gun = v; }, 0, 1, {3, 0xffffffffu, wide}},
      {"Kurt's ammo", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->ammo = v; }, 5, 6, {huge, lowest}},
      {"Kurt's death countdown", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->deathCountdown = v; }, 0, 1,
       {lowest, 3}},
      {"Kurt's idle count", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->idleCounter = v; }, 0, 1, {huge}},
      {"Kurt's shield", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->shieldStrength = v; }, 10, 20, {lowest}},
      {"Kurt's forearm slot", OBJ_KURT, [&](KLGOB* g, int32_t v) { kurt(g)->forearmSlot = v; }, 4, 5,
       {wide, 0xfffffffeu}},
      {"Max's armed arm", OBJ_MAX, [&](KLGOB* g, int32_t v) { max(g)->armed = v; }, 0, 1, {5, 0xffffffffu}},
      {"Max's jetpack", OBJ_MAX, [&](KLGOB* g, int32_t v) { max(g)->jetpack = v; }, 0, 1, {3}},
      {"Max's combo count", OBJ_MAX, [&](KLGOB* g, int32_t v) { max(g)->comboCount = v; }, 0, 1, {huge}},
      {"Max's idle count", OBJ_MAX, [&](KLGOB* g, int32_t v) { max(g)->idleCount = v; }, 0, 1, {huge}},
      {"Max's gun slot", OBJ_MAX, [&](KLGOB* g, int32_t v) { max(g)->arms[0].slot = v; }, 0, 1, {8, wide}},
      {"the Doctor's idle count", OBJ_DOC, [](KLGOB* g, int32_t v) { drelDocDataOf(g)->idleCount = v; }, 0, 1,
       {huge}},
      {"Hyde's combo", OBJ_HYDE, [](KLGOB* g, int32_t v) { drelHydeDataOf(g)->combo = v; }, 0, 1, {4, huge}},
      {"Hyde's idle count", OBJ_HYDE, [](KLGOB* g, int32_t v) { drelHydeDataOf(g)->idleCounter = v; }, 0, 1,
       {huge}},
      {"a turret's state", OBJ_TURRET, [](KLGOB* g, int32_t v) { drelTurretDataOf(g)->state = v; }, 0, 1, {3}},
      {"a turret's sweep", OBJ_TURRET, [](KLGOB* g, int32_t v) { drelTurretDataOf(g)->scanDirection = v; }, 1,
       -1, {wide}},
      {"a turret's gun slot", OBJ_TURRET, [](KLGOB* g, int32_t v) { drelTurretDataOf(g)->gunSlot = v; }, -1, 0,
       {0xfffffffbu, wide}},
      {"a sphere's state", OBJ_SPHEREOFDOOM, [](KLGOB* g, int32_t v) { drelSphereDataOf(g)->state = v; }, 0, 1,
       {3, 0xfffffffdu}},
      {"a walker's idle state", OBJ_DOGANBOY, [](KLGOB* g, int32_t v) { drelWalkerDataOf(g)->idleState = v; }, 0,
       1, {huge}},
      {"a walker's stuck count", OBJ_DOGANBOY,
       [](KLGOB* g, int32_t v) { drelWalkerDataOf(g)->speciesCounter = v; }, 0, 1, {huge}},
  };
  for (const Word& w : words) {
    SCOPED_TRACE(w.what);
    KLGOB* g = make("w", w.type, "robot");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->record->classData, nullptr);
    w.set(g, w.a);
    save("a.sav", "word");
    w.set(g, w.b);
    save("b.sav", "word");
    std::vector<uint8_t> a = bytesOf("save/a.sav");
    const std::vector<uint8_t> b = bytesOf("save/b.sav");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(drelInstantCheck(a.data(), a.size()), nullptr) << consoleText();
    size_t at = 0;
    while (at < a.size() && a[at] == b[at]) at++;
    ASSERT_LE(at + 4, a.size());
    int32_t was;
    memcpy(&was, &a[at], 4);
    ASSERT_EQ(was, w.a);
    for (uint32_t v : w.bad) {
      std::vector<uint8_t> bad = a;
      memcpy(&bad[at], &v, 4);
      const char* why = drelInstantCheck(bad.data(), bad.size());
      ASSERT_NE(why, nullptr) << v;
      EXPECT_EQ(std::string(why).rfind("a value out of range", 0), 0u) << why;
      putBytes("save/bad.sav", bad);
      drelInstantLoadBegin("bad.sav");
      EXPECT_FALSE(drelLevelChangePending()) << v;
      if (drelLevelChangePending()) {
        drelChangeLevel();
        for (int i = 0; i < 5; i++) frame(true);
      }
    }
    if (KLGOB* left = klGobFromHandle(klGobFindByName("w"))) klGobDelete(left);
    frame();
  }
}

// What the writer writes, the reader takes: a value the load would refuse
// (a place or a time that is not finite, a word out of its range, a count
// the reader checks beside the field tables, a key of Save) refuses the
// save before its file is replaced. The console names the object and the
// field; the older file stays whole and the later steps do nothing.
TEST_F(Instant, ASaveItsLoadWouldRefuseIsRefusedNamingTheField) {
  enterLevel(2, 1);
  putModel("robot", mwWriteModel(mwTwoSlot()));
  KLGOB* o = object("o1");
  o->physics = klGobPhysicsCreate();
  o->rigidBody = klGobRigidBodyCreate();
  o->emitter = klGobEmitterCreate(4);
  KLGOB* kurt = make("k", OBJ_KURT, "robot");
  ASSERT_TRUE(o->physics && o->rigidBody && o->emitter && kurt && drelKurtDataOf(kurt));
  save("keep.sav", "older");
  std::vector<uint8_t> older = bytesOf("save/keep.sav");
  ASSERT_EQ(drelInstantCheck(older.data(), older.size()), nullptr) << consoleText();
  const float nan = std::nanf(""), inf = INFINITY;
  char handle[16];
  snprintf(handle, sizeof handle, "0x%08x", (unsigned)o->handle);
  const std::string ofO1 = std::string(" of object 'o1' (handle ") + handle + ")";
  struct Case {
    const char* what;
    std::function<void(bool)> spoil;   // true spoils, false mends
    std::string says;
  };
  const Case cases[] = {
      {"a place", [&](bool on) { o->position.y = on ? nan : 0; }, "a number that is not finite in 'position'" + ofO1},
      {"an orientation", [&](bool on) { o->orientation.w = on ? inf : 1; },
       "a number that is not finite in 'orientation'" + ofO1},
      {"an impulse", [&](bool on) { o->physics->impulse.z = on ? -inf : 0; },
       "a number that is not finite in 'impulse'" + ofO1},
      {"a spin", [&](bool on) { o->rigidBody->angularVelocity.x = on ? nan : 0; },
       "a number that is not finite in 'angularVelocity'" + ofO1},
      {"the bullseye height", [&](bool on) { o->record->bullseyeHeight = on ? inf : 0; },
       "a number that is not finite in 'bullseyeHeight'" + ofO1},
      {"Kurt's gun", [&](bool on) { drelKurtDataOf(kurt)->gun = on ? 3 : 0; },
       "a value out of range in 'gun' of object 'k'"},
      {"an emitter's live count", [&](bool on) { o->emitter->liveCount = on ? 5 : 0; },
       "a value out of range in 'liveCount'" + ofO1},
      {"the difficulty", [&](bool on) { drelScene.difficulty = on ? nan : 1; },
       "a number that is not finite in 'difficulty'"},
      {"the play mode", [&](bool on) { drelScene.playMode = on ? 99 : 0; }, "a play mode out of range"},
      {"the global timer", [&](bool on) { drelGlobalTimerRestore(0, on ? inf : 0); },
       "a number that is not finite in 'timer'"},
      {"a key of Save", [&](bool on) { run(on ? "Save = {}  Save[1/0] = 1" : "Save = {}"); },
       "a number that is not finite in 'key inf of Save'"},
      {"a key beyond the float range in a nested table",
       [&](bool on) { run(on ? "Save = {deep = {[2] = {[-1e39] = 1}}}" : "Save = {}"); },
       "a number that is not finite in 'key -1e+39 of Save.deep[2]'"},
      {"a key of an object's table", [&](bool on) { run(on ? "o1.inner = {[0/0] = 1}" : "o1.inner = nil"); },
       "a number that is not finite in 'key nan of inner'" + ofO1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(true);
    kluClearConsole();
    const SaveWatch watch = saveWatchStart("keep.sav");
    EXPECT_EQ(drelInstantSaveWrite("keep.sav"), 0);
    EXPECT_EQ(drelSaveFileSetDesc("keep.sav", "newer"), 0);
    EXPECT_EQ(drelInstantSaveThumbnail("keep.sav"), 0);
    EXPECT_EQ(bytesOf("save/keep.sav"), older);
    EXPECT_NE(consoleText().find("Instant save refused: keep.sav: " + c.says), std::string::npos) << consoleText();
    EXPECT_EQ(saveWatchVerdict(watch), "");
    c.spoil(false);
    ASSERT_EQ(drelInstantSaveWrite("keep.sav"), 1) << consoleText();
    older = bytesOf("save/keep.sav");
  }
}

// The load's refusals name their reason, each its own text, and where the
// read stopped: the object and the field.
TEST_F(Instant, ARefusedFileSaysWhyAndWhere) {
  const std::vector<uint8_t> good = goldenFile();
  ASSERT_EQ(drelInstantCheck(good.data(), good.size()), nullptr);
  // The crate's record: its name, then its position (1, 2, 3).
  const uint8_t head[] = {'c', 'r', 'a', 't', 'e', 0, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40};
  const auto found = std::search(good.begin(), good.end(), std::begin(head), std::end(head));
  ASSERT_NE(found, good.end());
  const size_t at = (size_t)(found - good.begin()) + 6;   // the position
  const size_t handleAt = at + 12 + 16 + 12 + 16 + 12, physicsAt = at + 89;
  char handle[16];
  snprintf(handle, sizeof handle, "0x%08x", (unsigned)gob("crate")->handle);
  const std::string crate = " of object 'crate'";
  auto patched = [&](size_t where, std::vector<uint8_t> with) {
    std::vector<uint8_t> b = good;
    std::copy(with.begin(), with.end(), b.begin() + (long)where);
    return b;
  };
  std::vector<uint8_t> longName = good;
  longName.insert(longName.begin() + (long)at - 1, 12, 'x');
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string says;
  } cases[] = {
      {"cut in the position", std::vector<uint8_t>(good.begin(), good.begin() + (long)at + 5),
       "the file ends early in 'position'" + crate},
      {"a position not finite", patched(at + 4, {0, 0, 0xc0, 0x7f}), "a number that is not finite in 'position'" + crate},
      {"an infinite position", patched(at, {0, 0, 0x80, 0xff}), "a number that is not finite in 'position'" + crate},
      {"a name of 17 characters", longName, "a name longer than 16 characters"},
      {"a handle of another generation", patched(handleAt + 2, {0x77, 0x77}),
       "an object handle the load cannot give in 'handle'" + crate},
      {"a physics marker 7", patched(physicsAt, {7}),
       "a block marker other than 0 and 3" + crate + " (handle " + handle + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const char* why = drelInstantCheck(c.bytes.data(), c.bytes.size());
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why).rfind(c.says, 0), 0u) << why;
    putBytes("save/bad.sav", c.bytes);
    kluClearConsole();
    EXPECT_EQ(drelInstantLoadBegin("bad.sav"), 0);
    EXPECT_NE(consoleText().find("Instant load refused: bad.sav: " + c.says), std::string::npos) << consoleText();
  }
}

// A level script that stops, by an error, before or after it reads the
// file, or another level change asked for over the load's: the load ends
// with its level change. One that was read is resolved; one that was not
// is dropped and says so. Saving works at once, and no later new game
// finds a load still under way.
TEST_F(Instant, ALoadEndsWithItsLevelChangeWhateverStopsTheScript) {
  enterLevel(1, 0);
  object("o1");
  save("one.sav", "one");
  run("resolveTables = 0  destroyedTables = 0  madeBy = CreateResolveTable  endedBy = DestroyResolveTable "
      "function CreateResolveTable() resolveTables = resolveTables + 1  madeBy() end "
      "function DestroyResolveTable() destroyedTables = destroyedTables + 1  endedBy() end");
  const struct {
    const char* what;
    const char* script;
    bool newGame, read;
  } cases[] = {
      {"an error before the read", "failBefore = 1", false, false},
      {"an error after the read", "failBefore = nil  failAfter = 1", false, true},
      {"a new game asked for over the load", "failAfter = nil", true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run(c.script);
    kluClearConsole();
    ASSERT_EQ(drelInstantLoadBegin("one.sav"), 1) << consoleText();
    if (c.newGame) drelNewGame(1, 0, 0);
    EXPECT_EQ(drelCanSaveGameNow(), 0);
    drelChangeLevel();
    n++;
    EXPECT_FALSE(drelInstantLoadPending());
    EXPECT_EQ(drelCanSaveGameNow(), 1);
    EXPECT_EQ(number("destroyedTables"), n);
    EXPECT_EQ(klGobFindByName("o1") != KLGOB_NONE, c.read);
    EXPECT_EQ(consoleText().find("Instant load failed: one.sav: the level script did not read the file") !=
                  std::string::npos,
              !c.read)
        << consoleText();
    EXPECT_EQ(drelInstantSaveWrite("two.sav"), 1) << consoleText();
    // The next level change finds nothing left of the load.
    drelNewGame(1, 0, 0);
    drelChangeLevel();
    EXPECT_EQ(number("destroyedTables"), n);
  }
  EXPECT_EQ(number("resolveTables"), n);
}

// A refused request leaves no tool-tip, and every refusal says why on the
// console: a name the save folder has no file for, or a game that cannot
// save now (the reason given).
TEST_F(Instant, EveryRefusedRequestSaysWhyAndKeepsNoToolTip) {
  enterLevel(1, 0);
  KLGOB* player = object("player");
  player->record->hitPoints = 10;
  drelScene.playerObject = player->handle;
  struct Case {
    const char* what;
    std::string call;
    std::function<void(bool)> state;
    const char* says;
  };
  auto none = [](bool) {};
  const Case cases[] = {
      {"a save under 16 characters", "drelStartInstantSave('sixteen-chars.sv', 'x')", none,
       "Instant save refused: sixteen-chars.sv: a name longer than 15 characters"},
      {"a load under 16 characters", "drelStartInstantLoad('sixteen-chars.sv')", none,
       "Instant load refused: sixteen-chars.sv: a name longer than 15 characters"},
      {"a save elsewhere", "drelStartInstantSave('../up.sav')", none,
       "Instant save refused: ../up.sav: not a name in the save folder"},
      {"a save during a death", "drelStartInstantSave('d.sav')",
       [](bool on) { on ? drelDeathStart(2) : drelDeathReset(); },
       "Instant save refused: d.sav: the game cannot save now (the player is dying)"},
      {"a save after the fatal blow", "drelStartInstantSave('d.sav')",
       [player](bool on) { player->record->hitPoints = on ? 0 : 10; },
       "Instant save refused: d.sav: the game cannot save now (the player has no hit points left)"},
      {"a save with a level change waiting", "drelStartInstantSave('d.sav')",
       [](bool on) { on ? drelRequestLevel(1, 0) : drelChangeLevel(); },
       "Instant save refused: d.sav: the game cannot save now (a level change waits)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state(true);
    kluClearConsole();
    drelInstantRequest = DREL_INSTANT_NONE;
    drelShowInstantSaveMessage(1010);
    run(c.call);
    EXPECT_EQ(drelInstantRequest, DREL_INSTANT_NONE);
    EXPECT_EQ(drelGetMainState()->toolTipId, -1);
    EXPECT_NE(consoleText().find(c.says), std::string::npos) << consoleText();
    c.state(false);
    if (klGobFindByName("player") == KLGOB_NONE) {
      player = object("player");
      player->record->hitPoints = 10;
      drelScene.playerObject = player->handle;
    }
  }
}
