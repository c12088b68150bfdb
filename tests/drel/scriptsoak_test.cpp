// Random script sequences in the real game: level 1 of the sample, then,
// from a seed, calls of every game and engine function with hostile
// arguments (NaN, infinities, huge and negative numbers, nil, texts with
// format directives, the level's live objects, flushed ones), callbacks
// that call again and delete objects, and instant saves and loads between
// frames. The game must go on with every object placed at finite values.
// DREL_SCRIPT_SOAK_SEEDS sets which seeds run (a few by default).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/drelgob.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "lua/lua.h"
#include "kelm/klgob.h"
#include "samplerun.h"

namespace {

// What ends the process, starts recording or playback, or leaves the
// level for good.
const char* const kLeftOut[] = {"ztExitGame", "drelExitGame", "ztSetVideoMode", "ztRecordInput", "ztPlayBack",
                                "drelPlayDemo", "drelPlayVMUDemo", "drelRestartGame", "drelSaveMovie"};

bool leftOut(const char* name) {
  for (const char* n : kLeftOut)
    if (std::string(n) == name) return true;
  return false;
}

class ScriptSoak : public SampleRun {
 protected:
  std::mt19937 rng;
  int pick(int n) { return (int)(rng() % (uint32_t)n); }

  std::string hostile() {
    static const char* const kOdd[] = {"(0/0)", "(1/0)", "(-1/0)", "1e39", "-1e30", "3e9", "-3e9", "1e12",
                                       "-1", "0", "1", "2", "0.5", "100", "65535", "-65536"};
    return kOdd[pick(16)];
  }
  std::string text() {
    static const char* const kTexts[] = {"'crate'", "'%s%n%d'", "''", "'start'", "'kurt'", "'a name well over sixteen'"};
    return kTexts[pick(6)];
  }
  // One call of a function of either catalog with up to one argument more
  // than it declares.
  std::string call(int depth) {
    const bool engine = pick(3) == 0;
    const drelBindEntry& f = engine ? drelLuaEngineCatalog[pick(drelLuaEngineCatalog_count)]
                                    : drelLuaGameCatalog[pick(drelLuaGameCatalog_count)];
    if (leftOut(f.name)) return "";
    int declared = f.args[0] ? 1 : 0;
    for (const char* c = f.args; *c; c++) declared += *c == ',';
    const int count = pick(declared + 2);
    std::string s = std::string(f.name) + "(";
    for (int i = 0; i < count; i++) s += (i ? ", " : "") + argument(depth);
    return s + ")";
  }
  std::string argument(int depth) {
    switch (pick(10)) {
      case 0:
      case 1: return hostile();
      case 2: return text();
      case 3: return "nil";
      case 4:
        // A callback that calls again, or deletes the object it is given.
        if (depth > 1) return "nil";
        return pick(2) ? "function(self) " + call(depth + 1) + " end"
                       : "function(self) if self then klGobDelete(self) end end";
      case 5: return "G";
      default: return "O[" + std::to_string(pick(24)) + "]";
    }
  }
  // O[1..22]: live objects of the level, O[0] the player, O[23] a flushed
  // one; G the game scene.
  void holdObjects() {
    drelLuaDoString("O = O or {}  O[0] = player  G = drelGetScene()");
    int n = 1;
    for (int slot = 0; slot < KLGOB_MAX_HANDLES && n < 23; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (!g || pick(3)) continue;
      lua_beginblock();
      drelPushGob(g);
      lua_setglobal("held_");
      lua_endblock();
      drelLuaDoString(("O[" + std::to_string(n++) + "] = held_").c_str());
    }
  }
  static const char* nonFinite() {
    for (int slot = 0; slot < KLGOB_MAX_HANDLES; slot++) {
      KLGOB* g = klGobFromHandle(klGobHandleMake(klGobHandleGetGeneration(slot), (uint16_t)slot));
      if (!g) continue;
      const float v[] = {g->position.x, g->position.y, g->position.z, g->orientation.w,
                         g->orientation.x, g->orientation.y, g->orientation.z};
      for (float f : v)
        if (!std::isfinite(f)) return g->name ? g->name : "?";
    }
    return nullptr;
  }
};

// DREL_SCRIPT_SOAK_SEEDS is a count from seed 1, or first:count.
void seedRange(int& first, int& count) {
  first = 1;
  count = 3;
  const char* s = getenv("DREL_SCRIPT_SOAK_SEEDS");
  if (!s) return;
  if (strchr(s, ':')) sscanf(s, "%d:%d", &first, &count);
  else count = atoi(s);
}

TEST_F(ScriptSoak, RandomScriptSequencesLeaveTheGameSound) {
  ASSERT_TRUE(startInLevel(1));
  int first, count;
  seedRange(first, count);
  for (int seed = first; seed < first + count; seed++) {
    SCOPED_TRACE(seed);
    rng.seed((uint32_t)seed);
    drelLuaDoString("O = {}  O[23] = klGobCreate('gone')  klGobDelete(O[23])");
    frames(1);
    for (int step = 0; step < 60; step++) {
      if (step % 10 == 0) holdObjects();
      const std::string c = call(0);
      if (!c.empty()) drelLuaDoString(("r = " + c).c_str());
      if (step % 20 == 7) drelLuaDoString("drelStartInstantSave('soak', 'soak')");
      if (step % 20 == 13) drelLuaDoString("drelStartInstantLoad('soak')");
      frames(1);
      const char* bad = nonFinite();
      ASSERT_EQ(bad, nullptr) << bad << " after " << c;
      drelLuaDoString("alive = 1");
      ASSERT_EQ(number("alive"), 1) << c;
    }
    // Back to a fresh level 1 for the next seed.
    drelLuaDoString("drelNewGame(1, 0)");
    untilLevel(1, 10);
    frames(5);
  }
}

}  // namespace
