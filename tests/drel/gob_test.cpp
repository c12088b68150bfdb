// Game records and script methods through the real script host: named
// globals, the method cache, the dispatch between class operations and
// methods, and the engine hooks that route events to both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "drel/drelfactory.h"
#include "drel/drelkinds.h"
#include "drel/drellua.h"
#include "drel/drelmode.h"
#include "gamerig.h"
#include "kelm/klhooks.h"
#include "lua/lua.h"
#include "zent/ztmem.h"

namespace {

// Each fake class operation appends one line here; SetUp clears it and takeCalls empties it, so
// each check sees only the calls since the last take.
std::vector<std::string> calls;   // the test kind's class operations

// The setup for kind 7000 gives the object the test class, so its events reach the fakes below.
void fakeSetup(KLGOB* gob, KLSCENE*, KLGOB*, const char*) { drelGobSetClass(gob, GOBCLASS_KURT); }
void fakeThink(KLGOB* gob) { calls.push_back(std::string("think ") + gob->name); }
void fakePlayerThink(KLGOB* gob) { calls.push_back(std::string("playerthink ") + gob->name); }
void fakeDamage(KLGOB* gob, KLGOB*, int amount, int type, int) {
  calls.push_back("damage " + std::to_string(amount) + " " + std::to_string(type));
}
void fakeKey(KLGOB*, int slot, int value) { calls.push_back("key " + std::to_string(slot) + " " + std::to_string(value)); }
void fakeLoop(KLGOB*, int animation, klAnimState*) { calls.push_back("loop " + std::to_string(animation)); }
// Records whether x arrived zeroed and writes z, so the test can see what the hook does before and
// after the class operation.
void fakeField(KLGOB*, KLGOB*, fvector* force) {
  calls.push_back(force->x == 0 ? "field zeroed" : "field dirty");
  force->z = 2;
}
void fakeDestroy(KLGOB* gob) { calls.push_back(std::string("destroy ") + gob->name); }
void fakeStep(KLGOB* gob, klContact*) { calls.push_back(std::string("step ") + gob->name); }
void fakeCollision(KLGOB* gob, KLGOB* other, klContact*) {
  calls.push_back(std::string("collide ") + gob->name + " " + other->name);
}

klGobHandle shooter;
void fakeShot(KLGOB* gob, KLSCENE*, KLGOB* parent, const char*) {
  // Kind 150 keeps the spawning object's handle in its first parameter; the key test checks that
  // it is the animated object.
  shooter = drelParamHandle(gob, 0);
  calls.push_back(std::string("shot under ") + (parent ? parent->name : "root"));
}

class Gob : public GameRig {
 protected:
  void SetUp() override {
    GameRig::SetUp();
    calls.clear();
    drelGobClass ops = {};
    ops.think = fakeThink;
    ops.playerThink = fakePlayerThink;
    ops.onDamage = fakeDamage;
    ops.onCustomKey = fakeKey;
    ops.onCollision = fakeCollision;
    ops.onAnimLoop = fakeLoop;
    ops.forceField = fakeField;
    ops.onDestroy = fakeDestroy;
    ops.onStep = fakeStep;
    // Kinds 7000 and 150 each cover a one-type range; the gobevents fixture then makes the named
    // objects the tests fetch, and the log starts empty.
    ASSERT_TRUE(drelKindsClass(GOBCLASS_KURT, ops));
    ASSERT_TRUE(drelKindsSetup(7000, 7000, fakeSetup));
    ASSERT_TRUE(drelKindsSetup(150, 150, fakeShot));
    script("gobevents");
    run("log = ''");
  }
  std::string log() { return text("log"); }
  std::string takeLog() {
    std::string l = log();
    run("log = ''");
    return l;
  }
  std::vector<std::string> takeCalls() {
    std::vector<std::string> c;
    c.swap(calls);
    return c;
  }
  bool thinks(const std::string& name) {
    for (const std::string& c : calls)
      if (c == "think " + name) return true;
    return false;
  }
};

TEST_F(Gob, NamedGlobalsFollowTheObjectThatHoldsTheName) {
  KLGOB* first = gob("first");
  KLGOB* second = gob("second");
  ASSERT_NE(first, nullptr);
  // Both fixture objects were given the name door, and the global follows the one made later.
  EXPECT_EQ(gob("door"), second);   // the later object took the name
  EXPECT_EQ(drelGetGobType(first), 7000);
  klGobDelete(first);
  frame();
  EXPECT_EQ(gob("door"), second);   // not cleared by the first one's end
  klGobDelete(second);
  frame();
  // Once the holder is deleted and the frame flushes it, the global becomes nil.
  EXPECT_TRUE(isNil("door"));
  // An unnamed object sets no global.
  run("anon = create(nil, 7000)");
  EXPECT_NE(gob("anon"), nullptr);
}

TEST_F(Gob, OnUpdateReplacesTheClassThinkUntilClearedWithNil) {
  run("setEvent(thinker, 'OnUpdate', noteUpdate)");
  frame();
  EXPECT_EQ(takeLog(), "update;");
  EXPECT_FALSE(thinks("thinker"));
  // Only the object with the method loses its class think; late still thinks.
  EXPECT_TRUE(thinks("late"));
  run("setEvent(thinker, 'OnUpdate', nil)");
  calls.clear();
  frame();
  EXPECT_EQ(takeLog(), "");
  EXPECT_TRUE(thinks("thinker"));
  // Clearing with nil stores DREL_LUA_NOREF in the record's slot.
  EXPECT_EQ(gob("thinker")->record->eventReferences[DREL_EV_OnUpdate], DREL_LUA_NOREF);
}

TEST_F(Gob, AMethodStoredAsAFieldAfterTheLookUpIsIgnored) {
  // After this frame each object has cached its OnUpdate lookup, so a field set later is never
  // seen.
  frame();   // every object has looked OnUpdate up
  run("late.OnUpdate = function(self) note('late') end");
  calls.clear();
  frame();
  EXPECT_EQ(takeLog(), "");
  EXPECT_TRUE(thinks("late"));
  // A name outside the nineteen only sets the field.
  run("setEvent(late, 'OnWhatever', 5); whatever = late.OnWhatever");
  EXPECT_EQ(number("whatever"), 5);
  // Only functions are cached.
  run("setEvent(late, 'OnUpdate', 12)");
  calls.clear();
  frame();
  EXPECT_TRUE(thinks("late"));
  EXPECT_EQ(consoleText(), "");
}

TEST_F(Gob, OnDamageMethodIgnoresTheFilterTheClassOperationDoesNot) {
  KLGOB* hurt = gob("hurt");
  drelGobSetDamageFilter(hurt, DAMAGE_GOODGUY);
  // The damage filter blocks the class operation when the type doesn't match, and a matching type
  // is passed on whole.
  drelGobDispatchDamage(hurt, nullptr, 10, DAMAGE_BADGUY, -1);
  EXPECT_TRUE(takeCalls().empty());
  drelGobDispatchDamage(hurt, nullptr, 10, DAMAGE_GOODGUY | DAMAGE_LAVA, -1);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"damage 10 5"});
  run("setEvent(hurt, 'OnDamage', function(self, by, amount, kind, slot) "
      "note('hurt ' .. amount .. ' ' .. kind .. ' ' .. tostring(slot)) end)");
  // The method runs despite the filter and replaces the class operation; slot -1 reaches the
  // script as nil.
  drelGobDispatchDamage(hurt, nullptr, 7, DAMAGE_BADGUY, -1);
  EXPECT_EQ(takeLog(), "hurt 7 2 nil;");
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(Gob, PlayerContactTellsTheTouchedObjectOnceAndItsEndAfterAThink) {
  KLGOB* player = gob("player");
  KLGOB* room = gob("room");
  drelScene.playerObject = klGobGetHandle(player);
  klContact c;
  klContactInit(&c);
  c.gob = klGobGetHandle(room);
  c.slot = 3;
  drelHookGobContact(player, room, &c);
  // The class operation runs on both calls, but the script method only on the first.
  drelHookGobContact(player, room, &c);   // the same contact: no second call
  EXPECT_EQ(takeLog(), "touch player 3;") << consoleText();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"collide player room", "collide player room"}));
  frame();   // seen this frame: kept
  EXPECT_EQ(takeLog(), "");
  // With no contact since the last think, the end is reported as nil and -1.
  frame();   // not seen since the last think: ended
  EXPECT_EQ(takeLog(), "touch nil -1;");
  frame();
  EXPECT_EQ(takeLog(), "");
  // A contact from an object that is neither the player nor a projectile
  // runs only the class operation.
  calls.clear();
  // Neither side is the player's contact of interest here, so no script method runs.
  drelHookGobContact(room, player, &c);
  EXPECT_EQ(takeLog(), "");
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"collide room player"});
}

TEST_F(Gob, AnimationKeysGoByRange) {
  KLGOB* keyed = gob("keyed");
  struct Case {
    int value;
    const char* log;
    std::vector<std::string> calls;
  } cases[] = {
      {0, "", {}},
      {-4, "", {}},
      {1, "key nil 1;", {"key -1 1"}},
      {19, "key nil 19;", {"key -1 19"}},
      {20, "quake 1;", {}},
      {29, "quake 10;", {}},
      {30, "flash 1;", {}},
      {99, "flash 70;", {}},
  };
  // Values 0 and below do nothing; 1 to 19 go to the key method and class operation; 20 to 29
  // quake by value minus 19 (29 gives 10); 30 to 99 flash by value minus 29 (99 gives 70).
  for (const Case& k : cases) {
    drelHookAnimKey(keyed, -1, k.value);
    EXPECT_EQ(takeLog(), k.log) << k.value;
    EXPECT_EQ(takeCalls(), k.calls) << k.value;
  }
}

TEST_F(Gob, AKeyOf100OrMoreMakesAnObjectFiredByTheAnimatedOne) {
  KLGOB* keyed = gob("keyed");
  KLGOB* carrier = make("carrier", 7000);
  klGobAttach(scene, carrier, keyed, -1);
  keyed->position = {1, 2, 3};
  // 150 makes an object of kind 150 under keyed's parent, carrier, with keyed as its shooter.
  drelHookAnimKey(keyed, -1, 150);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"shot under carrier"});
  EXPECT_EQ(shooter, klGobGetHandle(keyed));
}

TEST_F(Gob, TimerAndCommandsReachTheScripts) {
  // With the 0.125 step, this 0.1 timer runs out during the first frame.
  klGobSetTimer(gob("keyed"), 0.1f);
  frame();
  EXPECT_EQ(takeLog(), "timer;");
  drelHookCommand(7);
  EXPECT_EQ(takeLog(), "command 7;");
  EXPECT_EQ(consoleText(), "");
}

TEST_F(Gob, TheCommandHandlerIsLookedUpUntilFoundThenKept) {
  run("OnLuaCommand = nil");
  drelHookCommand(1);
  EXPECT_EQ(takeLog(), "");
  run("function OnLuaCommand(command) note('first ' .. command) end  first = OnLuaCommand");
  // The handler is looked up at each command until it is first found.
  drelHookCommand(2);   // defined after an event: found at the next
  EXPECT_EQ(takeLog(), "first 2;");
  run("function OnLuaCommand(command) note('second ' .. command) end");
  drelHookCommand(3);
  // Once found it is kept, so redefining it or setting it to nil changes nothing while the first
  // function is alive.
  EXPECT_EQ(takeLog(), "first 3;");
  run("OnLuaCommand = nil");
  drelHookCommand(4);
  EXPECT_EQ(takeLog(), "first 4;");
  // Collected once nothing holds it: the next definition is found.
  run("first = nil  function OnLuaCommand(command) note('third ' .. command) end");
  // With first cleared, the collection frees the kept handler and the next command finds the new
  // definition.
  lua_collectgarbage(0);
  drelHookCommand(5);
  EXPECT_EQ(takeLog(), "third 5;");
  EXPECT_EQ(consoleText(), "");
}

TEST_F(Gob, LoopsFieldsStepsScriptUpdateAndTheEnd) {
  KLGOB* keyed = gob("keyed");
  run("setEvent(keyed, 'OnAnimLoop', function(self, index) note('loop ' .. index) end)");
  drelHookAnimLoop(keyed, 4, nullptr);
  // The script method runs before the class operation.
  EXPECT_EQ(takeLog(), "loop 4;");   // the method first, then the class
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"loop 4"});

  fvector force = {5, 5, 5};
  drelHookForceField(keyed, gob("room"), &force);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"field zeroed"});
  // x is zeroed before the class operation sees it, and the z the class operation writes is kept.
  EXPECT_EQ(force.x, 0);
  EXPECT_EQ(force.z, 2);
  drelHookGobStep(keyed, nullptr);
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"step keyed"});

  run("function ScriptUpdate(gob) note('script ' .. gob.label) end");
  drelGobEnableScript(gob("room"));
  frame();
  EXPECT_EQ(takeLog(), "script room;");
  // ScriptUpdate runs only while the global switch and the object's own switch are both on.
  drelControl.enableScripts = 0;
  frame();
  EXPECT_EQ(takeLog(), "");
  // The global switch is turned back on, so this frame tests only the object's switch.
  drelControl.enableScripts = 1;
  drelGobDisableScript(gob("room"));
  frame();
  EXPECT_EQ(takeLog(), "");

  run("setEvent(keyed, 'OnDie', function(self, n) note('die ' .. n) end)");
  drelGobFireOnDie(keyed);
  // An object with no OnDie method logs nothing; the method gets 1.
  drelGobFireOnDie(gob("room"));   // no method: nothing
  EXPECT_EQ(takeLog(), "die 1;");
  takeCalls();
  gob("room")->record->classData = ZT_ALLOC(16, "test");
  klGobDelete(gob("room"));
  frame();
  std::vector<std::string> c = takeCalls();
  EXPECT_NE(std::find(c.begin(), c.end(), "destroy room"), c.end());
  EXPECT_TRUE(isNil("room"));
}

TEST_F(Gob, NumbersToIntegers) {
  struct Case {
    double in;
    int out;
  } cases[] = {{2.9, 2}, {-2.9, -2}, {NAN, 0}, {1e12, 2147483647}, {-1e12, -2147483647 - 1}, {INFINITY, 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(drelNumberToInt(c.in), c.out) << c.in;
}

TEST_F(Gob, AMethodThatRaisesIsReportedAndKept) {
  run("setEvent(thinker, 'OnUpdate', function(self) error('broken') end)");
  calls.clear();
  frame();
  frame();
  EXPECT_NE(consoleText().find("broken"), std::string::npos);
  // After raising, the method stays cached, so the class think stays replaced on the next frame as
  // well.
  EXPECT_GE(gob("thinker")->record->eventReferences[DREL_EV_OnUpdate], 0);
  EXPECT_FALSE(thinks("thinker"));
}

}  // namespace
