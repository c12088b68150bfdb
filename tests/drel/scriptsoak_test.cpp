// Random script sequences in the real game: level 1 of the sample, then,
// from a seed, calls of every game and engine function with hostile
// arguments (NaN, infinities, huge, tiny and negative numbers, nil, texts
// with format directives, the level's point names, the level's live
// objects, flushed ones), callbacks that call again and delete objects,
// hostile numbers written into the level's points and into objects'
// vectors, strings and numbers kept in Save and on objects, and instant
// saves and loads between frames. The game must go on with every object at
// finite values, every save asked for must load back or be refused with
// its reason, and after every frame an instant save of the world is
// written and holds what the game held (saveoracle.h).
// DREL_SCRIPT_SOAK_SEEDS sets which seeds run (a few by default), for both
// soaks here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "drel/drelbind.h"
#include "drel/drelgametab.h"
#include "drel/drelgob.h"
#include "drel/drellua.h"
#include "drel/drelluagame.h"
#include "lua/lua.h"
#include "kelm/klgob.h"
#include "kelm/klphys.h"
#include "samplerun.h"
#include "saveoracle.h"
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

// DREL_SCRIPT_SOAK_SEEDS is a count from seed 1, or first:count.
void seedRange(int& first, int& count) {
  first = 1;
  count = 3;
  const char* s = getenv("DREL_SCRIPT_SOAK_SEEDS");
  if (!s) return;
  if (strchr(s, ':')) sscanf(s, "%d:%d", &first, &count);
  else count = atoi(s);
}

class ScriptSoak : public SampleRun {
 protected:
  std::mt19937 rng;
  std::vector<std::string> calls;   // the seed's, for the message of a failure
  std::string lastCalls() const {
    std::string out;
    for (size_t i = calls.size() > 12 ? calls.size() - 12 : 0; i < calls.size(); i++) out += "  " + calls[i] + "\n";
    return out;
  }
  void run(const std::string& chunk) {
    calls.push_back(chunk);
    drelLuaDoString(chunk.c_str());
  }
  // Each seed from level 1 with its own generator, then a fresh level 1
  // for the next; a fatal failure ends the run.
  void eachSeed(const std::function<void(int)>& body) {
    ASSERT_TRUE(startInLevel(1));
    int first, count;
    seedRange(first, count);
    for (int seed = first; seed < first + count; seed++) {
      SCOPED_TRACE(seed);
      rng.seed((uint32_t)seed);
      calls.clear();
      drelLuaDoString("O = {}  O[23] = klGobCreate('gone')  klGobDelete(O[23])");
      body(seed);
      if (HasFatalFailure()) return;
      drelLuaDoString("drelNewGame(1, 0)");
      untilLevel(1, 10);
      frames(5);
    }
  }
  int pick(int n) { return (int)(rng() % (uint32_t)n); }

  std::string hostile() {
    static const char* const kOdd[] = {"(0/0)", "(1/0)", "(-1/0)", "1e20",  "-1e20", "3e38", "-3e38",
                                       "1e-38", "-0",    "1e39",   "-1e30", "3e9",   "-3e9",  "1e12",
                                       "-1",    "0",     "1",      "2",     "0.5",   "100",   "65535", "-65536"};
    return kOdd[pick(sizeof kOdd / sizeof *kOdd)];
  }
  std::string finiteHostile() {
    for (;;) {
      const std::string v = hostile();
      if (v[0] != '(' && v != "1e39") return v;
    }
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
    switch (pick(6)) {
      case 0: return "Save[" + saveKey() + "] = " + saveValue();
      case 1: return "local o = O[" + std::to_string(pick(24)) + "]  if o then o.note" + std::to_string(pick(3)) +
                     " = " + saveValue() + " end";
      case 2:
        // A point without a heading, made or left so.
        if (pick(2)) return "points.nof = {x = " + hostile() + ", y = 2, z = 0.5}";
        return "if points.bad then points.bad.f = nil end";
      default: break;
    }
    if (pick(2)) {
      // The level's own points stay numbers with a heading: its script
      // builds objects and checkpoints from them at every start and load,
      // and a script that breaks them breaks its level, load or not.
      const char* point = kPoints[pick(kPointCount)];
      return std::string("points.") + point + "." + kFields[pick(4)] + " = " +
             (strcmp(point, "bad") ? finiteHostile() : hostile());
    }
    return "local o = O[" + std::to_string(pick(24)) + "]  if o then o.position." + kFields[pick(3)] + " = " +
           hostile() + " end";
  }
  // Keys and values scripts keep in Save and on objects: strings that read
  // as numbers (and as numbers no float holds) among them.
  std::string saveKey() {
    static const char* const kKeys[] = {"'code'", "'007'", "'10'", "10", "'inf'", "'nan'", "'Infinity'", "'1e39'",
                                        "1.5", "-0", "'-0'", "'0x10'", "' 5 '"};
    return kKeys[pick(sizeof kKeys / sizeof *kKeys)];
  }
  std::string saveValue() {
    static const char* const kValues[] = {"'007'", "'10'", "'inf'", "'1e39'", "'-0'", "' 5'", "'x'", "{a = '1', [2] = 3}",
                                          "player", "G", "drelGetGuiScene()", "FindGlobalFunc"};
    return pick(3) ? kValues[pick(sizeof kValues / sizeof *kValues)] : hostile();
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
  // A frame, then the oracle's save of the world.
  std::string frameSaved(SaveOracle& oracle) {
    frames(1);
    return oracle.afterFrame([this] { frames(1); });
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

TEST_F(ScriptSoak, RandomScriptSequencesLeaveTheGameSound) {
  SaveOracle oracle;
  eachSeed([&](int) {
    run("points.bad = {x = " + hostile() + ", y = " + hostile() + ", z = " + hostile() + ", f = " + hostile() + "}");
    for (int i = 0; i < 8; i++) run(poke());
    ASSERT_EQ(frameSaved(oracle), "") << "after\n" << lastCalls();
    for (int step = 0; step < 60; step++) {
      if (step % 10 == 0) holdObjects();
      if (pick(4) == 0) run(poke());
      const std::string c = call(0);
      // A call that waits on the clock (a loading screen with a message)
      // sees it move, as it would in play.
      autoStep = 1000;
      if (!c.empty()) run("r = " + c);
      autoStep = 0;
      const bool save = step % 20 == 7;
      const SaveWatch watch = saveWatchStart("soak");
      if (save) run("drelStartInstantSave('soak', 'soak')");
      if (step % 20 == 13) run("drelStartInstantLoad('soak')");
      ASSERT_EQ(frameSaved(oracle), "") << "after\n" << lastCalls();
      if (save) {
        // The save is written in the frame's save steps: it must load back,
        // or have been refused with its reason.
        ASSERT_EQ(frameSaved(oracle), "") << "after\n" << lastCalls();
        ASSERT_EQ(saveWatchVerdict(watch), "") << "after\n" << lastCalls();
      }
      const char* bad = nonFinite();
      ASSERT_EQ(bad, nullptr) << bad << " after\n" << lastCalls();
      drelLuaDoString("alive = 1");
      ASSERT_EQ(number("alive"), 1) << c;
    }
  });
  printf("%s\n", oracle.figures().c_str());
}

// Every kind made with hostile and with extreme creation parameters, and
// the functions that move, aim, shake, time, give and damage called with
// the same numbers: after every frame the world is one its save holds.
class KindSoak : public ScriptSoak {
 protected:
  bool extremes = false;

  std::string value() {
    // The hostile set, then finite extremes: the largest and smallest
    // floats, the smallest normal and subnormal, the ints at their edges.
    static const char* const kHostile[] = {"(0/0)", "(1/0)", "(-1/0)", "1e20", "-1e20", "3e38", "-3e38", "1e-38",
                                           "1e-45", "-0", "2147483647", "-2147483648", "4294967295", "2.1e9", "1e38",
                                           "38.9", "65536", "-1"};
    static const char* const kExtreme[] = {"3.4028234e38", "-3.4028234e38", "1.1754944e-38", "-1.1754944e-38",
                                           "1.4e-45", "0", "-0", "1", "-1", "0.5", "1e6", "-1e6", "360", "-360",
                                           "2147483520", "-2147483520", "65535", "30"};
    return extremes ? kExtreme[pick(sizeof kExtreme / sizeof *kExtreme)]
                    : kHostile[pick(sizeof kHostile / sizeof *kHostile)];
  }
  // A type of every range the factory knows.
  int kind() {
    const drelFactoryRange& r = drelFactoryRanges[pick(DREL_FACTORY_RANGES)];
    return r.first + pick(r.last - r.first + 1);
  }
  std::string create() {
    static const char* const kModels[] = {"nil", "'crate'", "'start'", "'corner'", "'checkpoint'", "'grunt'"};
    const std::string at = pick(2) ? "player.position.x + " + std::to_string(pick(9) - 4) +
                                         ", player.position.y + " + std::to_string(pick(9) - 4) + ", player.position.z"
                                   : value() + ", " + value() + ", " + value();
    return "O[" + std::to_string(1 + pick(22)) + "] = drelCreateObjectLua('k" + std::to_string(pick(100)) + "', " +
           std::to_string(kind()) + ", G, nil, nil, " + at + ", 1, 0, 0, 0, " + kModels[pick(6)] + ", " + value() +
           ", " + value() + ", " + value() + ", " + value() + ")";
  }
  static bool movesAimsShakesTimesGives(const char* name) {
    static const char* const kWords[] = {"Move",  "Position", "Point", "Aim",    "Face",     "Turn",   "Look",
                                         "Shake", "Time",     "DeltaT", "Give",  "Vector",   "Quat",   "Speed",
                                         "Velocity", "Teleport", "Heading", "Orient", "Hyper", "Shoot", "Target",
                                         "Item", "Damage"};
    if (strstr(name, "Menu")) return false;
    for (const char* w : kWords)
      if (strstr(name, w)) return !leftOut(name);
    return false;
  }
  static const std::vector<const drelBindEntry*>& functions() {
    static std::vector<const drelBindEntry*> out;
    if (out.empty()) {
      for (int i = 0; i < drelLuaGameCatalog_count; i++)
        if (movesAimsShakesTimesGives(drelLuaGameCatalog[i].name)) out.push_back(&drelLuaGameCatalog[i]);
      for (int i = 0; i < drelLuaEngineCatalog_count; i++)
        if (movesAimsShakesTimesGives(drelLuaEngineCatalog[i].name)) out.push_back(&drelLuaEngineCatalog[i]);
    }
    return out;
  }
  // The functions that change a vector in place, called more often than
  // their share: a step past the float range must reach the objects.
  static const std::vector<const drelBindEntry*>& vectorFunctions() {
    static std::vector<const drelBindEntry*> out;
    if (out.empty())
      for (const drelBindEntry* f : functions())
        if (!strncmp(f->name, "Vector", 6) || !strncmp(f->name, "Quat", 4)) out.push_back(f);
    return out;
  }
  std::string move() {
    const auto& from = pick(4) == 0 ? vectorFunctions() : functions();
    const drelBindEntry& f = *from[pick((int)from.size())];
    std::string s = "r = " + std::string(f.name) + "(";
    int i = 0;
    for (const char* c = f.args; *c; i++) {
      const char* end = strchr(c, ',');
      const std::string type(c, end ? end : c + strlen(c));
      c = end ? end + 2 : c + strlen(c);
      const bool number = type.find("int") != std::string::npos || type.find("float") != std::string::npos;
      // The vector functions change a vector in place: an object's own.
      const std::string held = "O[" + std::to_string(pick(24)) + "]";
      const std::string arg = number                                        ? value()
                              : type.find("fvector") != std::string::npos    ? held + ".position"
                              : type.find("quaternion") != std::string::npos ? held + ".orientation"
                                                                             : typedArgument(type, true);
      s += (i ? ", " : "") + arg;
    }
    return s + ")";
  }
};

TEST_F(KindSoak, EveryKindAndMoveLeavesASaveableWorld) {
  SaveOracle oracle;
  eachSeed([&](int seed) {
    extremes = seed % 2 == 0;
    holdObjects();
    for (int step = 0; step < 40; step++) {
      if (step % 10 == 9) holdObjects();
      const std::string c = pick(3) == 0 ? create() : move();
      autoStep = 1000;
      run(c);
      autoStep = 0;
      ASSERT_EQ(frameSaved(oracle), "") << "after\n" << lastCalls();
      const char* bad = nonFinite();
      ASSERT_EQ(bad, nullptr) << bad << " after\n" << lastCalls();
    }
  });
  printf("%s\n", oracle.figures().c_str());
}

}  // namespace
