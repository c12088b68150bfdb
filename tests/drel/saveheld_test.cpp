// Short scripts the soaks once met, each in the sample's first level: after
// each of its frames the world is one an instant save holds and loads back
// (the soaks' oracle, saveoracle.h).
#include <string>

#include "drel/drelbind.h"
#include "drel/drellua.h"
#include "kelm/klgob.h"
#include "lua/lua.h"
#include "samplerun.h"
#include "saveoracle.h"

namespace {

struct Case {
  const char* what;
  const char* script;
  int frames;
  int loadEvery = 1;   // frames between loads; a load ends a forced frame time
};

const Case kCases[] = {
    // The save keeps the level as a signed byte: a level past it would be
    // written as another level, or refused for good.
    {"a level above the byte", "drelStartLevel(300, 0)", 4},
    {"a level far past the ints", "drelStartLevel(1e20, 0)", 4},
    {"a level below -1", "drelNewGame(-5, 0, 1)", 4},
    // A shot fired at once at the player from far below: the aim's length
    // leaves the float range.
    {"a shot aimed from far off", "drelCreateObjectLua('shot', 434, G, nil, nil, 0, 0, -1e20, 1, 0, 0, 0, nil, 0, 0, 0, 0)",
     3},
    // The invisible grunt's shimmer, its phase run by a frame time far out
    // of scale.
    {"a shimmer at a huge frame time",
     "drelCreateObjectLua('ghost', OBJ_INVISOGRUNT, G, nil, nil, 0, 0, 0.5, 1, 0, 0, 0, nil, 0, 0, 0, 0) "
     "ztForceDeltaT(3e38)",
     3},
    // The player put in the floor, the frame too short for the collision's
    // velocity of the move out of it.
    {"a carried velocity at a tiny frame time", "player.position.z = -360  ztForceDeltaT(1.4e-45)", 3},
    // Max throws the player's HUD, a root of the GUI scene, as a gun: it
    // must leave that scene as it joins the game scene, not be in both.
    {"a GUI object thrown into the game scene", "drelMaxThrowGun(max, H, 1)", 2},
    // A Bif's weak-spot cycle run by a frame time far out of scale, two
    // frames running.
    {"a weak-spot cycle at a huge frame time",
     "drelCreateObjectLua('bif', OBJ_BIF, G, nil, nil, 0, 3, 0.5, 1, 0, 0, 0, nil, 0, 0, 0, 0) ztForceDeltaT(3e38)", 3,
     3},
    // A light whose radius is so small that its reciprocal is infinite.
    {"a light of the least radius",
     "drelCreateObjectLua('lamp', 802, G, nil, nil, 0, 0, 1, 1, 0, 0, 0, nil, 16777215, 1.4e-45, 1, 0)", 3},
    // A script turns the player's shadow off: the load must keep it off.
    {"the player's shadow turned off", "klGobGMCastShadows(player, 0)", 2},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class SaveHeld : public SampleRun, public ::testing::WithParamInterface<Case> {};

TEST_P(SaveHeld, EachFrameSavesAndLoadsBack) {
  ASSERT_TRUE(startInLevel(1));
  drelLuaDoString("G = drelGetScene()");
  lua_beginblock();
  drelPushGob(klGobFromHandle(klGobFindByName("kurthud")));
  lua_setglobal("H");
  lua_endblock();
  SaveOracle oracle;
  oracle.loadEvery = GetParam().loadEvery;
  drelLuaDoString(GetParam().script);
  for (int i = 0; i < GetParam().frames; i++) {
    frames(1);
    ASSERT_EQ(oracle.afterFrame([this] { frames(1); }), "") << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveHeld, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.what; *c; c++)
    if (isalnum((unsigned char)*c)) name += *c;
  return name;
});

}  // namespace
