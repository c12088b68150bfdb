// Random script sequences in the real game: level 1 of the sample, then,
// from a seed, calls of every game and engine function with hostile
// arguments (NaN, infinities, huge, tiny and negative numbers, nil, texts
// with format directives, the level's point names, the level's live
// objects, flushed ones), callbacks that call again and delete objects,
// hostile numbers written into the level's points and into objects'
// vectors, and instant saves and loads between frames. The game must go on
// with every object at finite values, and every save must load back or be
// refused with its reason.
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
#include "kelm/klphys.h"
#include "samplerun.h"
#include "savewatch.h"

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
    static const char* const kOdd[] = {"(0/0)", "(1/0)", "(-1/0)", "1e20",  "-1e20", "3e38", "-3e38",
                                       "1e-38", "-0",    "1e39",   "-1e30", "3e9",   "-3e9",  "1e12",
                                       "-1",    "0",     "1",      "2",     "0.5",   "100",   "65535", "-65536"};
    return kOdd[pick(sizeof kOdd / sizeof *kOdd)];
  }
  std::string text() {
    static const char* const kTexts[] = {"'crate'", "'%s%n%d'", "''", "'start'", "'kurt'", "'a name well over sixteen'",
                                         "'far'",   "'bad'"};
    return kTexts[pick(sizeof kTexts / sizeof *kTexts)];
  }
  // A hostile number written where scripts keep numbers the engine reads:
  // a coordinate of one of the level's points (the "bad" point made on the
  // way), or a field of a held object's position. The door may refuse the
  // second with an error, which ends that chunk only.
  static constexpr const char* kPoints[] = {"start", "far", "door", "corner", "bad"};
  static constexpr int kPointCount = 5;
  std::string pointName() { return std::string("'") + (pick(2) ? "bad" : kPoints[pick(kPointCount)]) + "'"; }
  std::string poke() {
    static const char* const kFields[] = {"x", "y", "z", "f"};
    if (pick(2))
      return std::string("points.") + kPoints[pick(kPointCount)] + "." + kFields[pick(4)] + " = " + hostile();
    return "local o = O[" + std::to_string(pick(24)) + "]  if o then o.position." + kFields[pick(3)] + " = " +
           hostile() + " end";
  }
  // One call of a function of either catalog: half the time with up to one
  // argument more than it declares, each of any kind; otherwise with the
  // declared arguments, each of its own type (a text names a point or an
  // object, a number is hostile), so that calls get past the type checks.
  std::string call(int depth) {
    const bool engine = pick(3) == 0, points = pick(6) == 0;
    const drelBindEntry& f = points   ? *pointUsers()[pick((int)pointUsers().size())]
                             : engine ? drelLuaEngineCatalog[pick(drelLuaEngineCatalog_count)]
                                      : drelLuaGameCatalog[pick(drelLuaGameCatalog_count)];
    if (leftOut(f.name)) return "";
    std::vector<std::string> declared;
    for (const char* c = f.args; *c;) {
      const char* end = strchr(c, ',');
      declared.emplace_back(c, end ? end : c + strlen(c));
      c = end ? end + 2 : c + strlen(c);
    }
    const bool typed = pick(2);
    const int count = typed ? (int)declared.size() : pick((int)declared.size() + 2);
    std::string s = std::string(f.name) + "(";
    for (int i = 0; i < count; i++)
      s += (i ? ", " : "") + (typed ? typedArgument(declared[i], points) : argument(depth));
    return s + ")";
  }
  // The game functions that read the level's points, called more often
  // than their share so that the points' hostile numbers reach them.
  static const std::vector<const drelBindEntry*>& pointUsers() {
    static std::vector<const drelBindEntry*> users;
    if (users.empty())
      for (int i = 0; i < drelLuaGameCatalog_count; i++)
        if (strstr(drelLuaGameCatalog[i].name, "Point") || strstr(drelLuaGameCatalog[i].name, "Position"))
          users.push_back(&drelLuaGameCatalog[i]);
    return users;
  }
  std::string typedArgument(const std::string& type, bool point) {
    // The characters take the most placements: the player and Max often.
    if (type.find("KLGOB") != std::string::npos)
      return pick(2) ? "O[" + std::to_string(pick(24)) + "]" : pick(2) ? "player" : "max";
    if (type.find("KLSCENE") != std::string::npos) return "G";
    if (type.find("text") != std::string::npos) return point ? pointName() : text();
    if (type.find("int") != std::string::npos || type.find("float") != std::string::npos) return hostile();
    return argument(2);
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
      std::vector<float> v = {g->position.x,    g->position.y,    g->position.z,   g->orientation.w,
                              g->orientation.x, g->orientation.y, g->orientation.z};
      if (const klPhysics* ph = g->physics)
        for (const fvector* w : {&ph->inputVelocity, &ph->carriedVelocity, &ph->endVelocity, &ph->impulse})
          v.insert(v.end(), {w->x, w->y, w->z});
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
    drelLuaDoString(("points.bad = {x = " + hostile() + ", y = " + hostile() + ", z = " + hostile() +
                     ", f = " + hostile() + "}").c_str());
    for (int i = 0; i < 8; i++) drelLuaDoString(poke().c_str());
    frames(1);
    for (int step = 0; step < 60; step++) {
      if (step % 10 == 0) holdObjects();
      if (pick(4) == 0) drelLuaDoString(poke().c_str());
      const std::string c = call(0);
      // A call that waits on the clock (a loading screen with a message)
      // sees it move, as it would in play.
      autoStep = 1000;
      if (!c.empty()) drelLuaDoString(("r = " + c).c_str());
      autoStep = 0;
      const bool save = step % 20 == 7;
      const SaveWatch watch = saveWatchStart("soak");
      if (save) drelLuaDoString("drelStartInstantSave('soak', 'soak')");
      if (step % 20 == 13) drelLuaDoString("drelStartInstantLoad('soak')");
      frames(1);
      if (save) {
        // The save is written in the frame's save steps: it must load back,
        // or have been refused with its reason.
        frames(1);
        ASSERT_EQ(saveWatchVerdict(watch), "") << "after " << c;
      }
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
