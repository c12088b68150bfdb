// Play modes: the pending switch, the camera presets of
// drel/tables/camera_presets.tsv read back from the camera, the hand-over
// between the Doctor and Hyde, and the difficulty scale.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "drel/drelmode.h"
#include "gamerig.h"
#include "kelm/klcamera.h"
#include "kelm/klquat.h"

namespace {

// Fixture whose tests each start with one default camera object; the mode calls below aim this
// camera at the chosen player and point the viewer at it.
class Mode : public GameRig {
 protected:
  KLGOB* camera = nullptr;
  void SetUp() override {
    GameRig::SetUp();
    camera = make("camera", OBJ_DEFAULTCAMERA);
  }
  // Makes an object of kind 7000 and registers it as the first object of the given mode's row,
  // with no second object; the test below shows such objects start in stasis.
  KLGOB* player(const char* name, int mode) {
    KLGOB* g = make(name, 7000);
    drelSetPlayModeGobs(mode, g, nullptr);
    return g;
  }
};

// drelSwitchPlayMode only records a pending mode, and out-of-range values (8, -1) leave the last
// valid request in place. Until drelApplyPendingPlayMode runs, drelGetPlayMode still reports NONE
// while drelGetActivePlayMode already reports MAX.
TEST_F(Mode, TwoSwitchesInAFrameApplyTheLastOnceAtTheNextFrame) {
  KLGOB* kurt = player("kurt", PLAYMODE_KURT);
  KLGOB* max = player("max", PLAYMODE_MAX);
  EXPECT_TRUE(klGobIsStasis(kurt));
  EXPECT_TRUE(klGobIsStasis(max));
  drelSwitchPlayMode(PLAYMODE_KURT);
  drelSwitchPlayMode(PLAYMODE_MAX);
  drelSwitchPlayMode(8);    // outside the modes: ignored
  drelSwitchPlayMode(-1);
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_NONE);
  EXPECT_EQ(drelGetActivePlayMode(), PLAYMODE_MAX);
  drelApplyPendingPlayMode();
  EXPECT_EQ(drelGetPlayMode(), PLAYMODE_MAX);
  EXPECT_EQ(drelGetPlayerGob(), max);
  EXPECT_FALSE(klGobIsStasis(max));
  EXPECT_TRUE(klGobIsStasis(kurt));
  EXPECT_EQ(drelGetAITargetGob(), max);
  EXPECT_EQ(camera->camera->target, klGobGetHandle(max));
  EXPECT_EQ(klGetViewerGob(), klGobGetHandle(camera));
  // A marker fov shows whether the camera preset is applied again: a second apply with nothing
  // pending must leave it at 1.
  camera->camera->fov = 1;
  drelApplyPendingPlayMode();   // nothing pending any more
  EXPECT_EQ(camera->camera->fov, 1);
}

TEST_F(Mode, PresetsReadBackFromTheCamera) {
  // The first getline drops the header row; each later row belongs to the next mode, so the row
  // index is the mode number.
  std::ifstream f(std::string(DREL_SOURCE_DIR) + "/drel/tables/camera_presets.tsv");
  std::string line;
  std::getline(f, line);
  int mode = 0;
  for (; std::getline(f, line); mode++) {
    SCOPED_TRACE(line);
    std::vector<std::string> cells;
    std::stringstream s(line);
    for (std::string c; std::getline(s, c, '\t');) cells.push_back(c);
    // Each row has ten tab-separated cells; cell 0 is not checked.
    ASSERT_EQ(cells.size(), 10u);
    // A nonzero heading offset before each preset shows the preset resets it to 0.
    camera->camera->headingOffset = 3;
    drelApplyCameraPreset(camera, mode);
    const klCamera* c = camera->camera;
    float viewport[4];
    // The viewport cell holds four comma-separated floats.
    ASSERT_EQ(sscanf(cells[1].c_str(), "%f, %f, %f, %f", &viewport[0], &viewport[1], &viewport[2], &viewport[3]), 4);
    for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(c->viewport[i], viewport[i]);
    EXPECT_FLOAT_EQ(c->fov, std::stof(cells[2]));
    EXPECT_FLOAT_EQ(c->distanceGoal, std::stof(cells[3]));
    EXPECT_FLOAT_EQ(c->heightGoal, std::stof(cells[4]));
    EXPECT_FLOAT_EQ(c->smoothRate, std::stof(cells[5]));
    EXPECT_FLOAT_EQ(c->collisionRadius, std::stof(cells[6]));
    EXPECT_EQ(c->turnWithTarget, (uint32_t)std::stoi(cells[7]));
    EXPECT_EQ(c->listener, (uint32_t)std::stoi(cells[8]));
    // Cell 9 reads "on" exactly when wobble1[0] is not -1.
    EXPECT_EQ(c->wobble1[0] != -1, cells[9] == "on");
    EXPECT_EQ(c->headingOffset, 0);
  }
  // The table must hold exactly one row per play mode.
  EXPECT_EQ(mode, DREL_PLAYMODE_COUNT);
  camera->camera->fov = 1;
  drelApplyCameraPreset(camera, DREL_PLAYMODE_COUNT);   // no such mode
  EXPECT_EQ(camera->camera->fov, 1);
}

// Switching from the Doctor to Hyde moves Hyde to the Doctor's x and z and copies the 1.25 yaw;
// the Doctor goes into stasis.
TEST_F(Mode, HydeTakesTheDoctorsPlaceAndTheSniperHidesThePlayer) {
  KLGOB* doc = player("doc", PLAYMODE_DOC);
  KLGOB* hyde = player("hyde", PLAYMODE_HYDE);
  drelSwitchPlayMode(PLAYMODE_DOC);
  drelApplyPendingPlayMode();
  fvector at = {4, 5, 6};
  quaternion facing;
  QuatFromEuler(&facing, 1.25f, 0, 0);
  klGobSetTransform(doc, &at, &facing);
  drelSwitchPlayMode(PLAYMODE_HYDE);
  drelApplyPendingPlayMode();
  EXPECT_EQ(drelGetPlayerGob(), hyde);
  EXPECT_TRUE(klGobIsStasis(doc));
  EXPECT_EQ(hyde->position.x, 4);
  EXPECT_EQ(hyde->position.z, 6);
  EXPECT_NEAR(QuatYaw(&hyde->orientation), 1.25f, 1e-5);

  KLGOB* sniper = player("sniper", PLAYMODE_SNIPER);
  drelSwitchPlayMode(PLAYMODE_SNIPER);
  drelApplyPendingPlayMode();
  // Sniper mode puts the sniper exactly once into the camera's list of excluded objects.
  EXPECT_EQ(klListCountOf(klGobGCGetExcluded(camera), (klListItem)klGobGetHandle(sniper)), 1);
  EXPECT_NE(sniper->position.x, 4);   // only the Doctor and Hyde hand over their place
  drelSwitchPlayMode(PLAYMODE_KURT);   // no objects in that row
  drelApplyPendingPlayMode();
  EXPECT_EQ(drelGetPlayerGob(), nullptr);
  EXPECT_EQ(klGobGCGetExcluded(camera)->count, 0);
  EXPECT_TRUE(klGobIsStasis(sniper));
}

TEST_F(Mode, DifficultyScale) {
  struct Case {
    float difficulty;
    int value, scaled;
  } cases[] = {{0.2f, 1, 1}, {0.2f, -1, -1}, {1.0f, 10, 20}, {0.5f, 7, 7}, {0.0f, 5, 1}, {0.0f, 0, 0}, {0.25f, -6, -3}};
  for (const Case& c : cases) {
    drelSetDifficulty(c.difficulty);
    EXPECT_EQ(drelDiffScale(c.value), c.scaled) << c.difficulty << " " << c.value;
  }
}

// Input is refused while control is disabled, while the menu shows, or while the var view shows on
// tab 0; on tab 1 the var view does not block it.
TEST_F(Mode, PlayerInputFollowsControlMenuAndVariableView) {
  EXPECT_EQ(drelPlayerInputAllowed(), 1);
  drelDisablePlayerControl();
  EXPECT_EQ(drelPlayerInputAllowed(), 0);
  drelEnablePlayerControl();
  drelControl.showVarView = 1;
  EXPECT_EQ(drelPlayerInputAllowed(), 0);
  drelControl.varViewTab = 1;
  EXPECT_EQ(drelPlayerInputAllowed(), 1);
  drelControl.showMenu = 1;
  EXPECT_EQ(drelPlayerInputAllowed(), 0);
}

}  // namespace
