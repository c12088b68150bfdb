// Instant saves taken at seeded frames of one recorded play of the sample
// (the first hall, a line, paused, the second hall's fight, a death, a
// level change, the workshop as the Doctor and as Hyde), each loaded in a
// fresh process: the loaded world equals the saved one object by object,
// and the game plays on for ten seconds with no script error and no soft
// lock. Saves the game cannot take then are refused and write nothing.
// DREL_SAVE_SOAK_SEEDS=first:count runs more seeds than the few make test runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/dreldamage.h"
#include "drel/dreldeath.h"
#include "drel/dreldialog.h"
#include "drel/drelframe.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/drelinstant.h"
#include "drel/drellevel.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "kelm/klgob.h"
#include "kelm/klgobgm.h"
#include "klu/kluconsole.h"
#include "lua/lua.h"
#include "keycodes.h"
#include "samplerun.h"
#include "tolua/tolua.h"
#include "zent/zttime.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLeftHand = kKeyZ, kRightHand = kKeyX, kCombine = kKeyC, kNextItem = kKeyRightBracket;
constexpr float kDt = SampleRun::kFrameUs / 1e6f;

// The Save table as lines path=value, numbers as the single-precision
// values a save keeps them as, objects by name; what a save drops (values
// of other kinds, functions without a name) is left out.
const char kSaveLines[] =
    "function SoakAtom(v)\n"
    "  if tonumber(v) then return 'n:' .. format('%.17g', tonumber(v)) end\n"
    "  if type(v) == 'string' then return 's:' .. v end\n"
    "  if type(v) == 'function' then\n"
    "    local n = FindGlobalFunc(v) or FindTableFunc(Level, v)\n"
    "    if n then return 'f:' .. n end\n"
    "    return nil\n"
    "  end\n"
    "  if tag(v) == tag(drelGetScene()) then return 'scene' end\n"
    "  local name = soakGobName(v)\n"
    "  if name then return 'g:' .. name end\n"
    "  return nil\n"
    "end\n"
    "function SoakLines(t, path, out, on)\n"
    "  if on[t] then return end\n"
    "  on[t] = 1\n"
    "  local k, v = next(t, nil)\n"
    "  while k do\n"
    "    local key = path .. '.' .. (SoakAtom(k) or '?')\n"
    "    if type(v) == 'table' then\n"
    "      SoakLines(v, key, out, on)\n"
    "    else\n"
    "      local a = SoakAtom(v)\n"
    "      if a then out.n = out.n + 1  out[out.n] = key .. '=' .. a end\n"
    "    end\n"
    "    k, v = next(t, k)\n"
    "  end\n"
    "  on[t] = nil\n"
    "end\n"
    "function SoakSave()\n"
    "  local out = {n = 0}\n"
    "  if type(Save) == 'table' then SoakLines(Save, 'Save', out, {}) end\n"
    "  local s, i = '', 1\n"
    "  while i <= out.n do s = s .. out[i] .. '\\n'  i = i + 1 end\n"
    "  soakLines = s\n"
    "end\n";

std::string floatText(double v) {
  char b[64];
  snprintf(b, sizeof b, "%.9g", (double)(float)v);
  return b;
}

// Numbers as a save keeps them: single precision.
std::string keptAsSaved(const std::string& line) {
  std::string out;
  size_t at = 0;
  while (true) {
    size_t n = line.find("n:", at);
    if (n == std::string::npos) break;
    out += line.substr(at, n + 2 - at);
    char* stop = nullptr;
    const double v = strtod(line.c_str() + n + 2, &stop);
    out += floatText(v);
    at = (size_t)(stop - line.c_str());
  }
  return out + line.substr(at);
}

// The world as text: the level, the player, every object by handle with
// its kind, name, place, hit points and transparency, and the Save table.
// The conversation panel and a cut-scene shot end with a load by design.
std::string world(void) {
  std::ostringstream w;
  w << "level " << drelGetCurrentLevelNumber() << "\n";
  w << "player " << drelScene.playerObject << " mode " << drelScene.playMode << "\n";
  const KLGOB* dialog = drelDialogGetObject();
  for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
    const KLGOB* g = klGobHandles[slot].gob;
    if (!g || klGobIsAncestor(dialog, g) || (g->flags & KLGOB_DELETED)) continue;
    if (g->name && !strcmp(g->name, "matrixcamera")) continue;
    char line[256];
    // A flicker shows on the object's children too; the file holds the own value.
    bool blinking = false;
    for (const KLGOB* p = g; p && !blinking; p = klGobFromHandle(p->parent))
      blinking = p->record && (p->record->flags & DREL_GOBF_BLINKCOUNT);
    const float t = g->model ? g->model->transparency : 1.0f;
    snprintf(line, sizeof line, "%08x %d %s %.9g %.9g %.9g hp %d tr %s", g->handle, drelGetGobType(g),
             g->name ? g->name : "", g->position.x, g->position.y, g->position.z,
             g->record ? g->record->hitPoints : -1, blinking ? "blink" : floatText(t).c_str());
    w << line << "\n";
  }
  drelLuaDoString("SoakSave()");
  lua_beginblock();
  lua_Object s = lua_getglobal("soakLines");
  std::string lines = lua_isstring(s) ? lua_getstring(s) : "";
  lua_endblock();
  std::vector<std::string> sorted;
  std::istringstream in(lines);
  for (std::string l; std::getline(in, l);) sorted.push_back(keptAsSaved(l));
  std::sort(sorted.begin(), sorted.end());
  for (const std::string& l : sorted) w << l << "\n";
  return w.str();
}

std::string textOf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Where in the play a seed saves.
enum Phase { kHall1, kLine, kPaused, kFight, kDeath, kLevelChange, kDoctor, kHyde, kPhases };
const char* const kPhaseNames[] = {"hall 1", "a line", "paused", "hall 2's fight", "a death", "a level change",
                                   "the workshop as the Doctor", "the workshop as Hyde"};

void luaGobName(void) {
  KLGOB* g = drelBindGob(tolua_getusertype(1, nullptr));
  if (g && !(g->flags & KLGOB_DELETED)) tolua_pushstring(g->name ? g->name : "");
}

bool consoleHas(const char* text) {
  for (int i = 0; const char* line = kluConsoleLine(i); i++)
    if (strstr(line, text)) return true;
  return false;
}

void useSaveLines(void) {
  tolua_function(nullptr, "soakGobName", luaGobName);
  drelLuaDoString(kSaveLines);
}

class SaveSoak : public SampleRun {
 protected:
  int frame = 0, saveAt = -1;
  bool asked = false, written = false, refusedNow = false;
  std::string saved;

  // Frames one at a time; at the chosen frame the save is asked for.
  void run(int n) {
    for (int i = 0; i < n && !written; i++) {
      if (frame == saveAt) ask();
      frames(1);
      frame++;
    }
  }
  void ask() {
    asked = true;
    refusedNow = drelCanSaveGameNow() == 0;
    drelLuaDoString("drelStartInstantSave('soak.sav', 'soak')");
  }
  void playTo(Phase phase, int offset) {
    onStep = [this](const char* step) {
      // The world as the file was written, in the frame that wrote it.
      if (!strcmp(step, "level change") && asked && !written && fs::exists("save/soak.sav")) {
        written = true;
        saved = world();
      }
    };
    useSaveLines();
    auto pick = [&](Phase p, int length) {
      if (p == phase) saveAt = frame + offset % length;
    };
    pick(kHall1, 60);
    ASSERT_TRUE(play(held({kKeyUp}, 60)));
    run(60);
    if (phase == kHall1) return;
    if (phase == kDeath) {
      pick(kDeath, 60);
      drelLuaDoString("drelDealDamage(nil, player, 1000, DAMAGE_BADGUY, -1)");
      run(70);
      return;
    }
    pick(kLine, 30);
    drelLuaDoString("Talk()");
    run(30);
    if (phase == kLine) return;
    pick(kPaused, 20);
    drelLuaDoString("drelPauseGame(1)");
    run(20);
    drelLuaDoString("drelPauseGame(0)");
    run(2);
    if (phase == kPaused) return;
    pick(kFight, 90);
    drelLuaDoString("drelDialogDestroy() drelGobSetPositionXYZ(player, 2, 22, 0.5) EnterSecondHall(hall2)");
    run(90);
    if (phase == kFight) return;
    drelLuaDoString("drelStartLevel(2, 0)");
    if (phase == kLevelChange) {
      ask();   // in the frame the change was asked for
      return;
    }
    for (int i = 0; i < 20 && number("Level.number") != 2; i++) run(1);
    ASSERT_EQ(number("Level.number"), 2);
    run(10);
    pick(kDoctor, 90);
    Recording r;
    auto add = [&r](int n, int key = -2) {
      for (int i = 0; i < n; i++) r.frame(kDt, key);
    };
    add(30);
    add(30, kKeyUp);
    add(30);
    ASSERT_TRUE(play(r));
    run(90);
    if (phase == kDoctor) return;
    r = {};
    for (int key : {kNextItem, kLeftHand, kRightHand, kCombine}) {
      add(1, key);
      add(3);
    }
    ASSERT_TRUE(play(r));
    run(150);
    r = {};
    add(1, kNextItem);
    add(3);
    add(1, kRightHand);
    add(3);
    add(1, kRightHand);
    ASSERT_TRUE(play(r));
    run(9);
    for (int i = 0; i < 150 && drelGetPlayMode() != PLAYMODE_HYDE; i++) run(1);
    ASSERT_EQ(drelGetPlayMode(), PLAYMODE_HYDE);
    pick(kHyde, 60);
    run(60);
  }

  // One seed: play to its moment, save, and load in a fresh process.
  void seed(unsigned s) {
    std::mt19937 rng(s);
    const Phase phase = (Phase)((s + kPhases - 1) % kPhases);   // seeds 1 to 8: one each
    const int offset = (int)(rng() % 1000);
    SCOPED_TRACE(std::string("seed ") + std::to_string(s) + ", " + kPhaseNames[phase]);
    ASSERT_TRUE(startInLevel(1));
    playTo(phase, offset);
    ASSERT_TRUE(asked);
    run(3);
    if (!written) {
      // The game could not save then (in a level change, during a
      // death): nothing is written, it is said, and the game goes on.
      EXPECT_TRUE(phase == kDeath || phase == kLevelChange);
      EXPECT_FALSE(fs::exists("save/soak.sav"));
      EXPECT_TRUE(consoleHas("Instant save refused: soak.sav: the game cannot save now"));
      return;
    }
    // A save asked for as the fatal blow fell, before the death began,
    // is taken: it loads and the death comes then.
    EXPECT_FALSE(refusedNow);
    EXPECT_NE(phase, kLevelChange);
    EXPECT_EQ(scriptErrors(), "");
    const fs::path dir = fs::absolute(".");
    std::ofstream(dir / "soak.world") << saved;
    const std::string cmd = "DREL_SOAK_SAVE='" + (dir / "save" / "soak.sav").string() + "' DREL_SOAK_WORLD='" +
                            (dir / "soak.world").string() + "' '" + fs::read_symlink("/proc/self/exe").string() +
                            "' --gtest_filter=SaveSoakLoad.LoadsAsSavedAndPlaysOn > '" + (dir / "load.log").string() +
                            "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << textOf(dir / "load.log");
  }
};

std::vector<unsigned> seeds(void) {
  std::vector<unsigned> out;
  unsigned first = 1, count = kPhases;
  if (const char* e = getenv("DREL_SAVE_SOAK_SEEDS")) sscanf(e, "%u:%u", &first, &count);
  for (unsigned i = 0; i < count; i++) out.push_back(first + i);
  return out;
}

class SaveSoakSeed : public SaveSoak, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SaveSoakSeed, SavedWorldLoadsInAFreshProcess) { seed(GetParam()); }

// The few seeds make test runs: one for each moment of the play.
INSTANTIATE_TEST_SUITE_P(Seeds, SaveSoakSeed, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

TEST_F(SaveSoak, ManySeedsWhenAsked) {
  if (!getenv("DREL_SAVE_SOAK_SEEDS")) GTEST_SKIP() << "DREL_SAVE_SOAK_SEEDS=first:count";
  for (unsigned s : seeds()) {
    TearDown();
    SetUp();
    frame = 0;
    saveAt = -1;
    asked = written = refusedNow = false;
    seed(s);
    if (HasFailure()) break;
  }
}

// The fresh process: the title, then the load; the world when the load's
// level change ends, against the saved one; ten seconds on.
class SaveSoakLoad : public SampleRun {};

TEST_F(SaveSoakLoad, LoadsAsSavedAndPlaysOn) {
  const char* file = getenv("DREL_SOAK_SAVE");
  const char* expected = getenv("DREL_SOAK_WORLD");
  if (!file || !expected) GTEST_SKIP() << "run by the soak";
  ASSERT_TRUE(startInLevel(0));
  fs::create_directories("save");
  fs::copy_file(file, "save/soak.sav", fs::copy_options::overwrite_existing);
  useSaveLines();
  std::string loaded;
  bool began = false;
  onStep = [&](const char* step) {
    if (!strcmp(step, "level change")) began = drelInstantLoadPending();
    if (!strcmp(step, "play mode") && began && loaded.empty() && !drelInstantLoadPending()) loaded = world();
  };
  drelLuaDoString("drelStartInstantLoad('soak.sav')");
  for (int i = 0; i < 10 && loaded.empty(); i++) frames(1);
  onStep = nullptr;
  ASSERT_FALSE(loaded.empty()) << scriptErrors();
  const std::string want = textOf(expected);
  if (loaded != want) {
    std::istringstream a(want), b(loaded);
    std::vector<std::string> la, lb;
    for (std::string l; std::getline(a, l);) la.push_back(l);
    for (std::string l; std::getline(b, l);) lb.push_back(l);
    std::string diff;
    for (const std::string& l : la)
      if (std::find(lb.begin(), lb.end(), l) == lb.end()) diff += "- " + l + "\n";
    for (const std::string& l : lb)
      if (std::find(la.begin(), la.end(), l) == la.end()) diff += "+ " + l + "\n";
    ADD_FAILURE() << "the loaded world differs from the saved one:\n" << diff.substr(0, 4000);
  }
  // Ten seconds on: no script error; a death met meanwhile ends in a
  // restart; then time runs at its pace with a player.
  for (int i = 0; i < 300; i++) frames(1);
  for (int i = 0; i < 900 && drelDeathGetState() != 0; i++) frames(1);
  for (int i = 0; i < 30; i++) frames(1);
  EXPECT_EQ(scriptErrors(), "");
  ASSERT_NE(drelGetPlayerGob(), nullptr);
  EXPECT_GT(drelGetHitpoints(drelGetPlayerGob()), 0);
  EXPECT_GT(ztGetDeltaT(), 0.01f);
  EXPECT_EQ(drelDeathGetState(), 0);
}

}  // namespace
