// A scene with a recording game behind it, one frame at a time.
#pragma once
#include <gtest/gtest.h>

#include "hookrec.h"
#include "zent/zttime.h"

class SceneTest : public ::testing::Test {
 protected:
  KLSCENE* scene = nullptr;

  void SetUp() override {
    klGobInit();
    resetHooks();
    scene = klSceneCreate();
    ztSetDeltaT(0.125f);
  }

  // An object with a game record (so it thinks), under parent or at the root.
  KLGOB* make(const char* name, KLGOB* parent = nullptr) {
    static char gameRecord;
    KLGOB* gob = klGobCreate(name);
    gob->record = (drelGobRecord*)&gameRecord;
    klGobAttach(scene, parent, gob, -1);
    return gob;
  }

  // The game's frame: flush, lists, simulation, render.
  void frame() {
    klGobFlushDeleted(scene);
    klSceneBuildLists(scene);
    klSceneUpdate(scene);
    klSceneRender(scene);
  }

  std::vector<std::string> take() {
    std::vector<std::string> log;
    log.swap(hooks.log);
    return log;
  }

  std::vector<std::string> rootNames() {
    std::vector<std::string> names;
    KLGOB* gob;
    for (int i = 0; (gob = klSceneGetGob(scene, i)); i++) names.push_back(gob->name);
    return names;
  }

  static std::vector<std::string> childNames(KLGOB* parent) {
    std::vector<std::string> names;
    KLGOB* gob;
    for (int i = 0; (gob = klGobGetChild(parent, i)); i++) names.push_back(gob->name);
    return names;
  }
};

using Log = std::vector<std::string>;
